// What the window needs beyond SDL, on Linux under X11.
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "backends/sdl/beyond_sdl.h"

#if !defined(SDL_VIDEO_DRIVER_X11)
#error "this SDL has no X11 driver: build beyond_sdl/portable.cpp instead"
#endif

namespace zeva {

// If either descriptor cannot be had, standard error stays as it was.
QuietStandardError::QuietStandardError() : saved_(dup(STDERR_FILENO)) {
  // Text buffered so far still belongs on the real standard error, so it goes out before the
  // switch.
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
  if (null >= 0) close(null);
}

QuietStandardError::~QuietStandardError() {
  // Flushed while the descriptor still points at /dev/null, or complaints left in the buffer would
  // appear after the restore.
  std::fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
}

bool gpuPresent() {
  std::error_code error;
  // With the error_code overload a missing /dev/dri gives an empty range, and so false, instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

bool coverDisplayIfFullScreen(SDL_Window* window) {
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) return false;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the version from the caller's struct, so it must be filled in first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  SDL_Rect display{};
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display) != 0) return false;
  XWindowAttributes real{};
  // Asks the X server for the size, since SDL's own figure is the one in doubt. With a display of
  // 1920x1080 and a window still 640x480 the window is moved and sized; once the sizes agree,
  // later calls return false.
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &real) == 0) return false;
  if (real.width == display.w && real.height == display.h) return false;
  XMoveResizeWindow(info.info.x11.display, info.info.x11.window, display.x, display.y,
                    static_cast<unsigned>(display.w), static_cast<unsigned>(display.h));
  XRaiseWindow(info.info.x11.display, info.info.x11.window);
  XFlush(info.info.x11.display);
  return true;
}

// The eventfd's counter starts at 0, which is not readable; each signal() adds 1, and one read
// takes the whole sum and sets it back to 0.
WatchedFile WatchedFile::wakeUp() { return WatchedFile(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)); }

WatchedFile WatchedFile::inputDeviceChanges() {
  WatchedFile changes(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  // IN_ATTRIB matters because a new device node may get its permissions only after it is created,
  // so an open that failed at first can then succeed.
  if (changes.descriptor_ >= 0 &&
      inotify_add_watch(changes.descriptor_, "/dev/input", IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
    return {};
  }
  return changes;
}

WatchedFile WatchedFile::readerOf(const char* devicePath) {
  // A failed open gives -1, which is the empty WatchedFile.
  return WatchedFile(open(devicePath, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

WatchedFile::~WatchedFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

WatchedFile::WatchedFile(WatchedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

WatchedFile& WatchedFile::operator=(WatchedFile&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void WatchedFile::signal() const {
  const std::uint64_t one = 1;
  if (descriptor_ >= 0) [[maybe_unused]]
    const auto written = write(descriptor_, &one, sizeof one);
}

void WatchedFile::drain() const {
  if (descriptor_ < 0) return;
  std::array<char, 4096> bytes{};
  // Relies on the descriptor being non-blocking: once nothing is left, read returns -1 and the
  // loop ends. The buffer must hold at least the 8 bytes of an eventfd's counter or one whole
  // inotify event, or the read fails.
  while (read(descriptor_, bytes.data(), bytes.size()) > 0) {
  }
}

namespace {

constexpr std::array kEndingSignals = {SIGINT, SIGTERM};

// Xlib's error handlers and signal handlers take no object of ours, so they find the one watching
// window here; null when there is none.
DisplayWatch* watched = nullptr;
XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIoErrorHandler = nullptr;
std::array<struct sigaction, kEndingSignals.size()> previousActions{};
std::array<bool, kEndingSignals.size()> signalChained{};
// Written by the signal handler, watched by the sleep: no signal is lost between the
// check for SDL's quit event and the sleep itself.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it only chains and writes, and it keeps errno for the code it
// interrupted. The earlier handler goes first, so that its work is done when the byte wakes the
// sleep.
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

void drain(int file) {
  std::array<char, 256> bytes{};
  while (read(file, bytes.data(), bytes.size()) > 0) {
  }
}

}  // namespace

struct DisplayWatchHandlers {
  // Errors about our own window mean it is gone: they are noted and swallowed. Any other error
  // goes to the handler that was there before.
  static int onError(Display* display, XErrorEvent* error) {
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
  // Xlib calls this after onIoError has returned; its default would exit the process.
  static void onIoErrorExit(Display* display, void* /*data*/) {
    if (watched != nullptr && display == watched->display_) watched->connectionLost_ = true;
  }
};

DisplayWatch::DisplayWatch(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  // A second window or another video driver leaves display_ null, which turns the other methods
  // into no-ops.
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
  if (pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) signalPipe[0] = signalPipe[1] = -1;
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    // Only over SDL's own handler, which turns the signal into a quit event.
    struct sigaction current {};
    sigaction(kEndingSignals[i], nullptr, &current);
    // A SA_SIGINFO handler takes three arguments and could not be called through sa_handler; a
    // default or ignored signal has no function to chain to.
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
    // A handler that someone installed over ours since then is left in place.
    if (current.sa_handler == &onEndingSignal)
      sigaction(kEndingSignals[i], &previousActions[i], nullptr);
    signalChained[i] = false;
  }
  // Closed only after the signal handlers are put back, so that ours does not write to a closed
  // descriptor.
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
  // Events Xlib has already read into its own queue no longer make the socket readable, so poll
  // would sleep past them.
  if (XEventsQueued(display, QueuedAlready) > 0) return;
  // Calling poll directly bypasses Xlib's own flushing: requests still buffered would never reach
  // the server during the sleep.
  XFlush(display);
  // poll skips negative descriptors, so a pipe that could not be made or an empty WatchedFile does
  // no harm here.
  std::vector<pollfd> watchedFiles{{ConnectionNumber(display), POLLIN, 0},
                                   {signalPipe[0], POLLIN, 0}};
  for (const int file : files) watchedFiles.push_back({file, POLLIN, 0});
  // The result is not needed, as the caller pumps events whatever ended the sleep. Only the signal
  // pipe is drained here; `files` stay readable until their owner drains them.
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
  if (display_ != nullptr && windowGone_ && !connectionLost_) {
    // The round trip brings in the errors of requests already sent while onError is still
    // installed to swallow them, so this must come before the destructor. On a lost connection it
    // would only fail again.
    XSync(static_cast<Display*>(display_), False);
  }
}

}  // namespace zeva
