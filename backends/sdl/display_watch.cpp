/*
 * Turns the loss of an X11 window into flags and gives the caller a sleep that SIGINT and SIGTERM
 * can interrupt. The constructor hooks Xlib's error handlers and chains onto signal handlers
 * already in place; the hooks and noteEvent set the flags, and sleep polls the display connection,
 * a pipe and the caller's files. The handlers reach the watching object through a global, which
 * the destructor clears. Builds without X11 get empty methods.
 */
#include "backends/sdl/display_watch.h"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <vector>

namespace zeva {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

constexpr std::array kEndingSignals = {SIGINT, SIGTERM};

DisplayWatch* watched = nullptr;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;
// Both arrays run parallel to kEndingSignals; an entry of previousActions counts only while its
// signalChained is true.
std::array<struct sigaction, kEndingSignals.size()> previousActions{};
std::array<bool, kEndingSignals.size()> signalChained{};
// Written by the signal handler, watched by the sleep: no signal is lost between the
// check for SDL's quit event and the sleep itself.
int signalPipe[2] = {-1, -1};

// Runs the earlier handler first, so that its work is done by the time the byte wakes the sleep.
// errno is put back because the signal may land between a failed call and the code that reads it.
void onEndingSignal(int number) {
  const int saved = errno;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == number && signalChained[i]) previousActions[i].sa_handler(number);
  }
  const char byte = 1;
  if (signalPipe[1] >= 0) [[maybe_unused]]
    const auto written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

// Needs a non-blocking file: the loop ends when read fails on an empty pipe, where a blocking one
// would hang.
void drain(int file) {
  std::array<char, 256> bytes{};
  while (read(file, bytes.data(), bytes.size()) > 0) {
  }
}

}  // namespace

struct DisplayWatchHandlers {
  static int onError(Display* display, XErrorEvent* error) {
    // Only errors that name our window mean it is gone; the rest go to the handler that was there
    // before.
    if (watched != nullptr && display == watched->display_ &&
        error->resourceid == watched->window_ &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
      watched->windowGone_ = true;
      return 0;
    }
    return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
  }
  // Both return: the program goes on to end the game as a closed window does.
  static int onIoError(Display* display) {
    if (watched != nullptr && display == watched->display_) watched->connectionLost_ = true;
    return 0;
  }
  static void onIoErrorExit(Display* display, void* /*data*/) {
    if (watched != nullptr && display == watched->display_) watched->connectionLost_ = true;
  }
};

DisplayWatch::DisplayWatch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // Returning here leaves display_ null, which turns the other methods, the destructor included,
  // into no-ops. A second watch thus cannot disturb the first.
  if (watched != nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return;
  }
  display_ = info.info.x11.display;
  window_ = info.info.x11.window;
  watched = this;
  previousErrorHandler = XSetErrorHandler(&DisplayWatchHandlers::onError);
  previousIoErrorHandler = XSetIOErrorHandler(&DisplayWatchHandlers::onIoError);
  XSetIOErrorExitHandler(static_cast<Display*>(display_), &DisplayWatchHandlers::onIoErrorExit,
                         nullptr);
  // The window's DestroyNotify reaches us as a window-manager event.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // Non-blocking also keeps the handler's write from hanging on a full pipe. Without a pipe both
  // ends are -1, which the handler checks and poll ignores.
  if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) signalPipe[0] = signalPipe[1] = -1;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    // Only over SDL's own handler, which turns the signal into a quit event.
    struct sigaction current {};
    sigaction(kEndingSignals[i], nullptr, &current);
    // onEndingSignal calls the earlier handler with the number alone, which an SA_SIGINFO handler
    // does not accept; SIG_DFL and SIG_IGN are no functions to call.
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler == SIG_DFL ||
        current.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction ours {};
    ours.sa_handler = &onEndingSignal;
    sigemptyset(&ours.sa_mask);
    if (sigaction(kEndingSignals[i], &ours, &previousActions[i]) == 0) signalChained[i] = true;
  }
}

DisplayWatch::~DisplayWatch() {
  if (display_ == nullptr) return;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (!signalChained[i]) continue;
    struct sigaction current {};
    sigaction(kEndingSignals[i], nullptr, &current);
    // A handler installed after ours stays in place.
    if (current.sa_handler == &onEndingSignal)
      sigaction(kEndingSignals[i], &previousActions[i], nullptr);
    signalChained[i] = false;
  }
  for (int& end : signalPipe) {
    if (end >= 0) close(end);
    end = -1;
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  watched = nullptr;
  // A lost connection is never closed: Xlib would only fail on it again. Our handlers
  // stay, and return, for whatever still calls on it.
  if (!connectionLost_) {
    XSetErrorHandler(previousErrorHandler);
    XSetIOErrorHandler(previousIoErrorHandler);
  }
}

void DisplayWatch::sleep(int timeoutMilliseconds, std::span<const int> files) {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr || windowGone()) return;
  // Events Xlib has already read no longer make the connection readable, so poll would sleep past
  // them.
  if (XEventsQueued(display, QueuedAlready) > 0) return;
  // Requests still in Xlib's buffer must go out first, as poll does not send them.
  XFlush(display);
  std::vector<pollfd> watchedFiles{{ConnectionNumber(display), POLLIN, 0},
                                   {signalPipe[0], POLLIN, 0}};
  for (const int file : files) watchedFiles.push_back({file, POLLIN, 0});
  poll(watchedFiles.data(), watchedFiles.size(), timeoutMilliseconds);
  if (signalPipe[0] >= 0) drain(signalPipe[0]);
}

void DisplayWatch::noteEvent(const SDL_Event& event) {
  if (display_ == nullptr || event.type != SDL_SYSWMEVENT) return;
  const SDL_SysWMmsg* message = event.syswm.msg;
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& xevent = message->msg.x11.event;
  if (xevent.type == DestroyNotify && xevent.xdestroywindow.window == window_) windowGone_ = true;
}

void DisplayWatch::settle() {
  // The round trip brings in outstanding errors while onError is still installed, so this must
  // come before the destructor. On a lost connection there is nobody to answer.
  if (display_ != nullptr && windowGone_ && !connectionLost_) {
    XSync(static_cast<Display*>(display_), False);
  }
}

#else

DisplayWatch::DisplayWatch(SDL_Window* /*window*/) {}
DisplayWatch::~DisplayWatch() = default;
void DisplayWatch::sleep(int /*timeoutMilliseconds*/, std::span<const int> /*files*/) {}
void DisplayWatch::noteEvent(const SDL_Event& /*event*/) {}
void DisplayWatch::settle() {}

#endif

}  // namespace zeva
