#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>

#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "platform/speaker.h"
#include "platform/web/dom_keys.h"

// The page's side of the seam, in platform/web/bridge.js.
extern "C" {
double zeva_bridge_now_ms();
void zeva_bridge_set_palette(const std::uint32_t* rgb, int count);
void zeva_bridge_present(const std::uint8_t* pixels, int width, int height);
void zeva_bridge_queue_sound(double start, int frequency, int units, double secondsPerUnit);
void zeva_bridge_stop_sound();
void zeva_bridge_set_silent(bool silent);
void zeva_bridge_yield();
void zeva_bridge_wait_for_key(int milliseconds);
}

namespace zeva {

namespace {

// setTimeout is clamped to 4 ms and may wake late by a frame's work: sleep until this
// long before a deadline, then yield quickly until it has come.
constexpr double kSpinMilliseconds = 6;
// A loop that runs without waiting still lets the browser paint and handle events.
constexpr double kFrameMilliseconds = 1000.0 / 60;
// A wait for a key wakes at least this often, though a key wakes it at once.
constexpr int kIdleWakeMilliseconds = 250;

// What the page's handlers reach while the game sleeps.
struct PageEvents {
  std::deque<std::string> keys;
  bool closed = false;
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
    if (screen == nullptr) return;
    if (presentedOnce && screen->revision() == presentedRevision) return;
    zeva_bridge_present(screen->pixels().data(), Screen::kWidth, Screen::kHeight);
    presentedRevision = screen->revision();
    presentedOnce = true;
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
  double virtualUnits = 0;  // the page's time under fixedClock
  double lastYieldMs = 0;
  const Screen* screen = nullptr;
  const Speaker* speaker = nullptr;
  unsigned long long speakerRevisionAtLastPoll = 0;
  std::uint64_t presentedRevision = 0;
  bool presentedOnce = false;
};

WebBackend::WebBackend(WebOptions options) : impl_(std::make_unique<Impl>(options)) {
  zeva_bridge_set_palette(kPaletteRgb.data(), static_cast<int>(kPaletteRgb.size()));
  zeva_bridge_set_silent(options.fixedClock);
  pageEvents = {};
}

WebBackend::~WebBackend() = default;

void WebBackend::attach(const Screen& screen, const Speaker& speaker) {
  impl_->screen = &screen;
  impl_->speaker = &speaker;
  impl_->speakerRevisionAtLastPoll = speaker.revision();
  impl_->presentedOnce = false;
}

double WebBackend::now() {
  return impl_->options.fixedClock ? impl_->virtualUnits : impl_->realUnits();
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
}

void WebBackend::pollKeys(Keyboard& keyboard, bool waiting) {
  Impl& impl = *impl_;
  impl.throwIfClosed();
  // Under the fixed clock, as under a headless script, keys reach the game only when
  // it waits for one.
  const bool mayDeliver = waiting || !impl.options.fixedClock;
  // As in the window, a loop that reads keys between sounds it queues is busy, not
  // waiting: it must not sleep between the sounds.
  const unsigned long long speakerRevision = impl.speaker != nullptr ? impl.speaker->revision() : 0;
  const bool idle =
      waiting && (impl.options.fixedClock || speakerRevision == impl.speakerRevisionAtLastPoll);
  impl.speakerRevisionAtLastPoll = speakerRevision;
  if (idle && pageEvents.keys.empty()) {
    impl.presentIfChanged();
    zeva_bridge_wait_for_key(kIdleWakeMilliseconds);
    impl.lastYieldMs = zeva_bridge_now_ms();
    impl.throwIfClosed();
  } else {
    impl.yieldIfDue();
  }
  if (!mayDeliver) return;
  for (const std::string& key : pageEvents.keys) keyboard.press(key);
  pageEvents.keys.clear();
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
  // Keys beyond a full buffer are lost on the way into the Keyboard anyway.
  if (pageEvents.keys.size() < Keyboard::kBufferSize) pageEvents.keys.push_back(std::move(key));
  return true;
}

void WebBackend::pageClosed() { pageEvents.closed = true; }

}  // namespace zeva

// The page's keydown and pagehide handlers call these.
extern "C" {
EMSCRIPTEN_KEEPALIVE int zeva_key_down(const char* name, int alt) {
  return zeva::WebBackend::keyDown(name, alt != 0) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void zeva_page_closed() { zeva::WebBackend::pageClosed(); }
}
