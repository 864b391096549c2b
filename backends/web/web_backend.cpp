#include "backends/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "backends/web/dom_keys.h"
#include "machine/errors.h"

// The page's side of the seam, in backends/web/bridge.js.
extern "C" {
double zeva_bridge_now_ms();
void zeva_bridge_open();
void zeva_bridge_set_palette(const std::uint32_t* rgb, int count);
void zeva_bridge_present(const std::uint8_t* pixels, int width, int height);
void zeva_bridge_queue_sound(double start, int frequency, int units, double secondsPerUnit);
void zeva_bridge_stop_sound();
void zeva_bridge_set_silent(bool silent);
void zeva_bridge_yield();
void zeva_bridge_wait_for_key(int milliseconds);
void zeva_bridge_keys_read(int count);
}

namespace zeva {

namespace {

// setTimeout is clamped to 4 ms and may wake late by a frame's work: sleep until this
// long before a deadline, then yield quickly until it has come.
constexpr double kSpinMilliseconds = 6;
// A loop that runs without waiting still lets the browser paint and handle events.
constexpr double kFrameMilliseconds = 1000.0 / 60;
// Keys, gamepads (polled by the page), the relay's lines and the stages' work all end a
// wait for a key at once; this only bounds a wait that something failed to end.
constexpr int kIdleWakeMilliseconds = 60'000;
// As in the window, the time just after a wait is the deadline it waited for, unless the
// page is this far behind it: sounds queued one after another touch, and a recording
// can leave such a reading out.
constexpr double kCatchUpUnits = 0.02 * kUnitsPerSecond;

// What the page's handlers reach while the game sleeps.
struct PageEvents {
  KeyBuffer keys;  // keys beyond a full buffer would be lost on the way in anyway
  bool closed = false;
  std::optional<int> soldierAsked;  // at the game's latest read of the keyboard
};
PageEvents pageEvents;

}  // namespace

struct WebBackend::Impl {
  explicit Impl(WebOptions chosen) : options(chosen), startMs(zeva_bridge_now_ms()) {}

  double realUnits() const { return (zeva_bridge_now_ms() - startMs) / 1000.0 * kUnitsPerSecond; }
  void throwIfClosed() const {
    if (pageEvents.closed) throw ProgramEnd(0);
  }
  void presentIfChanged() {
    if (!frameHandedOver || presentIsCurrent) return;
    zeva_bridge_present(frameIndices.data(), Frame::kWidth, Frame::kHeight);
    presentIsCurrent = true;
  }
  // Gives the browser its turn (painting the frame) when a frame's time has passed.
  void yieldIfDue() {
    const double nowMs = zeva_bridge_now_ms();
    if (nowMs - lastYieldMs < kFrameMilliseconds) return;
    presentIfChanged();
    zeva_bridge_yield();
    lastYieldMs = zeva_bridge_now_ms();
  }
  // Sleeps in real time until `ms` on the page's clock.
  void sleepUntilMs(double ms) {
    presentIfChanged();
    bool slept = false;
    for (;;) {
      throwIfClosed();
      const double remaining = ms - zeva_bridge_now_ms();
      if (remaining <= 0) break;
      if (remaining > kSpinMilliseconds) {
        emscripten_sleep(static_cast<unsigned>(remaining - kSpinMilliseconds));
      } else {
        zeva_bridge_yield();
      }
      slept = true;
      presentIfChanged();
    }
    if (slept) {
      lastYieldMs = zeva_bridge_now_ms();
    } else {
      yieldIfDue();
    }
  }

  WebOptions options;
  double startMs;
  double virtualUnits = 0;     // the page's time under fixedClock
  double reachedDeadline = 0;  // the latest time a wait in real time waited for
  double reportedTime = 0;     // the game's time never runs backwards
  double lastYieldMs = 0;
  // The last frame the game handed over, and whether the canvas shows it.
  std::array<std::uint8_t, Frame::kPixels> frameIndices{};
  std::array<std::uint32_t, colour::kCount> palette{};
  bool frameHandedOver = false;
  bool paletteSet = false;
  bool presentIsCurrent = false;
};

WebBackend::WebBackend(WebOptions options) : impl_(std::make_unique<Impl>(options)) {
  zeva_bridge_open();
  zeva_bridge_set_silent(options.fixedClock);
  pageEvents = {};
}

// The canvas stays on the page after the game, so it shows the last picture however the
// game ended (a replay's recorded end, the page closed).
WebBackend::~WebBackend() {
  impl_->presentIfChanged();
  pageEvents.soldierAsked.reset();
}

void WebBackend::showFrame(const Frame& frame) {
  Impl& impl = *impl_;
  if (!impl.paletteSet ||
      !std::equal(frame.palette.begin(), frame.palette.end(), impl.palette.begin())) {
    std::copy(frame.palette.begin(), frame.palette.end(), impl.palette.begin());
    zeva_bridge_set_palette(impl.palette.data(), static_cast<int>(impl.palette.size()));
    impl.paletteSet = true;
  }
  std::copy(frame.indices.begin(), frame.indices.end(), impl.frameIndices.begin());
  impl.frameHandedOver = true;
  impl.presentIsCurrent = false;
}

double WebBackend::now() {
  Impl& impl = *impl_;
  if (impl.options.fixedClock) return impl.virtualUnits;
  const double real = impl.realUnits();
  const double time = real - impl.reachedDeadline < kCatchUpUnits ? impl.reachedDeadline : real;
  impl.reportedTime = std::max(impl.reportedTime, time);
  return impl.reportedTime;
}

void WebBackend::waitUntil(double units) {
  Impl& impl = *impl_;
  impl.throwIfClosed();
  if (impl.options.fixedClock) {
    impl.virtualUnits = std::max(impl.virtualUnits, units);
    impl.yieldIfDue();
    return;
  }
  impl.sleepUntilMs(impl.startMs + units / kUnitsPerSecond * 1000.0);
  impl.reachedDeadline = std::max(impl.reachedDeadline, units);
}

void WebBackend::pollKeys(KeyBuffer& keys, PollState state) {
  Impl& impl = *impl_;
  pageEvents.soldierAsked = state.soldierAsked;
  impl.throwIfClosed();
  // Under the fixed clock, as under a headless script, keys reach the game only when
  // it waits for one.
  const bool mayDeliver = state.waiting || !impl.options.fixedClock;
  // As in the window, a loop that reads keys between sounds it queues is busy, not
  // waiting: it must not sleep between the sounds. Under the fixed clock the sounds
  // take no time, so any wait sleeps until a key.
  const bool idle = state.idle || (state.waiting && impl.options.fixedClock);
  if (idle && pageEvents.keys.empty()) {
    impl.presentIfChanged();
    // A stage's work due sooner ends the wait then; the relay's lines end it at once.
    int wait = kIdleWakeMilliseconds;
    if (const auto due = stagesWorkAt()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(*due - WakeClock::now()).count();
      wait = static_cast<int>(std::clamp<decltype(left)>(left, 0, wait));
    }
    zeva_bridge_wait_for_key(wait);
    impl.lastYieldMs = zeva_bridge_now_ms();
    impl.throwIfClosed();
  } else {
    impl.yieldIfDue();
  }
  if (!mayDeliver || pageEvents.keys.empty()) return;
  const auto count = static_cast<int>(pageEvents.keys.pending());
  while (!pageEvents.keys.empty()) keys.press(pageEvents.keys.take());
  zeva_bridge_keys_read(count);
}

void WebBackend::queueSound(double start, int frequency, int units) {
  zeva_bridge_queue_sound(start, frequency, units, 1 / kUnitsPerSecond);
}

void WebBackend::stopSound() { zeva_bridge_stop_sound(); }

void WebBackend::present() { impl_->presentIfChanged(); }

bool WebBackend::keyDown(const std::string& name, bool alt) {
  if (alt) return false;
  std::string key = keyFromDomName(name);
  if (key.empty()) return false;
  pageEvents.keys.press(std::move(key));
  return true;
}

void WebBackend::pageClosed() { pageEvents.closed = true; }

std::optional<int> WebBackend::soldierAsked() { return pageEvents.soldierAsked; }

}  // namespace zeva

// The page's keydown and pagehide handlers call these, straight and not through ccall:
// while the game sleeps, ccall hands back a promise and keeps its stack until the game
// ends. The key's name comes in this buffer, as UTF-8 with its terminating zero.
namespace {
constexpr int kKeyNameBytes = 64;
char keyName[kKeyNameBytes];
}  // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE char* zeva_key_name_buffer() { return keyName; }
EMSCRIPTEN_KEEPALIVE int zeva_key_name_bytes() { return kKeyNameBytes; }
EMSCRIPTEN_KEEPALIVE int zeva_key_down(int alt) {
  keyName[kKeyNameBytes - 1] = '\0';
  return zeva::WebBackend::keyDown(keyName, alt != 0) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void zeva_page_closed() { zeva::WebBackend::pageClosed(); }
// For the page's gamepads: 1 or 2, or 0 while either soldier's keys will do.
EMSCRIPTEN_KEEPALIVE int zeva_keys_soldier() {
  return zeva::WebBackend::soldierAsked().value_or(0);
}
}
