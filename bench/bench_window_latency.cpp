// The time from a key sent to the X server to the game's read of it, in the real window
// while the game waits for a key (asleep on the display connection). Under Xvfb:
//   SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1024x768x24" build/bench_window_latency
// Another connection presses and lets go of a key through the XTEST extension, 200 times
// at uneven intervals; the game's keyboard read notes when the key arrives. Counters:
// median_ms and worst_ms from the steady clock before the press is sent to the read, and
// server_median_ms and server_worst_ms from the X event's own time (the server's
// millisecond clock, which on Linux is the monotonic clock's, cut to whole milliseconds)
// to the read.
#include <SDL.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_backend.h"
#include "machine/machine.h"

namespace zeva {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kKeys = 200;

// XTEST from the library xdotool uses, so that no headers are needed for it.
using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);

double monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The game's window: the one named ZEVA among the root's children (no window manager).
Window gameWindow(Display* display) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (std::string(name) == "ZEVA") found = children[i];
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

void KeyToRead(benchmark::State& state) {
  void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
  const auto fakeKey =
      xtest ? reinterpret_cast<FakeKey>(dlsym(xtest, "XTestFakeKeyEvent")) : nullptr;
  Display* sender = XOpenDisplay(nullptr);
  if (fakeKey == nullptr || sender == nullptr) {
    state.SkipWithError("needs an X display with the XTEST extension");
    return;
  }
  SdlBackend backend{SdlOptions{.fullscreen = false, .sound = false}};
  Machine machine(backend, 0);
  machine.screen.plot(1, 1, 14);
  // The window opens centred; with no window manager the key goes where the pointer is.
  const int screen = DefaultScreen(sender);
  XWarpPointer(sender, None, RootWindow(sender, screen), 0, 0, 0, 0,
               DisplayWidth(sender, screen) / 2, DisplayHeight(sender, screen) / 2);
  XFlush(sender);
  const unsigned int keycode = XKeysymToKeycode(sender, XStringToKeysym("a"));
  for (int i = 0; i < 20; ++i) {  // the window settles; keys sent now are not counted
    machine.keyboard.pollKey();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  while (!machine.keyboard.pollKey().empty()) {
  }

  // A copy of each press comes to the sender too, with the server's time on it.
  const Window window = gameWindow(sender);
  if (window == 0) {
    state.SkipWithError("the window named ZEVA is not a child of the root");
    return;
  }
  XSelectInput(sender, window, KeyPressMask);
  XSync(sender, False);

  std::vector<double> sentAt(kKeys), eventAt(kKeys), readAt;
  for (auto _ : state) {
    std::thread press([&] {
      for (int i = 0; i < kKeys; ++i) {
        // Uneven gaps, so that the key falls anywhere in the game's sleep.
        std::this_thread::sleep_for(std::chrono::microseconds(20000 + (i * 7919) % 30000));
        sentAt[static_cast<std::size_t>(i)] = monotonicMilliseconds();
        fakeKey(sender, keycode, True, 0);
        fakeKey(sender, keycode, False, 0);
        XFlush(sender);
        XEvent event;
        XWindowEvent(sender, window, KeyPressMask, &event);
        eventAt[static_cast<std::size_t>(i)] = static_cast<double>(event.xkey.time);
      }
    });
    while (static_cast<int>(readAt.size()) < kKeys) {
      if (machine.keyboard.readKey() == "a") readAt.push_back(monotonicMilliseconds());
    }
    press.join();
  }
  const auto report = [&](const char* median, const char* worst, const std::vector<double>& from) {
    std::vector<double> latencies;
    for (std::size_t i = 0; i < readAt.size(); ++i) latencies.push_back(readAt[i] - from[i]);
    std::sort(latencies.begin(), latencies.end());
    state.counters[median] = latencies[latencies.size() / 2];
    state.counters[worst] = latencies.back();
  };
  report("median_ms", "worst_ms", sentAt);
  report("server_median_ms", "server_worst_ms", eventAt);
  XCloseDisplay(sender);
}

BENCHMARK(KeyToRead)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeva
