#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/keyboard.h"
#include "platform/palette.h"
#include "platform/screen.h"
#include "platform/speaker.h"

// The page's side of the seam, in platform/web/bridge.js.
extern "C" {
double zeva_bridge_now_ms();
void zeva_bridge_set_palette(const std::uint32_t* rgb, int count);
void zeva_bridge_present(const std::uint8_t* pixels, int width, int height);
void zeva_bridge_queue_sound(double start, int frequency, int units, double secondsPerUnit);
void zeva_bridge_stop_sound();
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

struct KeyMapping {
  std::string_view name;  // the DOM key name
  int character;
  bool extended;  // character 0 followed by `character` as the scan code
};

constexpr KeyMapping kKeyMappings[] = {
    {"Enter", keys::kEnter, false},
    {"Escape", keys::kEscape, false},
    {"Backspace", keys::kBackspace, false},
    {"Tab", keys::kTab, false},
    {"ArrowUp", keys::kUp, true},
    {"ArrowDown", keys::kDown, true},
    {"ArrowLeft", keys::kLeft, true},
    {"ArrowRight", keys::kRight, true},
    {"Insert", keys::kInsert, true},
    {"Delete", keys::kDelete, true},
    {"Home", keys::kHome, true},
    {"End", keys::kEnd, true},
    {"PageUp", keys::kPageUp, true},
    {"PageDown", keys::kPageDown, true},
    {"F1", keys::kF1, true},
    {"F2", keys::kF1 + 1, true},
    {"F3", keys::kF1 + 2, true},
    {"F4", keys::kF1 + 3, true},
    {"F5", keys::kF1 + 4, true},
    {"F6", keys::kF1 + 5, true},
    {"F7", keys::kF1 + 6, true},
    {"F8", keys::kF1 + 7, true},
    {"F9", keys::kF1 + 8, true},
    {"F10", keys::kF1 + 9, true},
};

// The single code point of a one-character UTF-8 text, or nothing.
std::optional<char32_t> singleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  char32_t codePoint = lead;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    codePoint = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0x80) {
    return std::nullopt;
  }
  if (text.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return codePoint;
}

// A typed character as the key string the game reads, or "" when it has none in
// code page 437.
std::string typedKey(std::string_view name) {
  const auto codePoint = singleCodePoint(name);
  if (!codePoint || *codePoint < 0x20 || *codePoint == 0x7F) return {};
  if (const unsigned char direct = codePointToCodePage437(*codePoint); direct != 0) {
    return std::string(1, static_cast<char>(direct));
  }
  // Letters that code page 437 lacks become their base letter (ã -> a).
  const std::string fallback = toCodePage437(name);
  if (fallback.size() != 1 || fallback[0] == '?') return {};
  return fallback;
}

std::string keyString(std::string_view name) {
  for (const KeyMapping& mapping : kKeyMappings) {
    if (mapping.name != name) continue;
    return mapping.extended ? keys::extended(mapping.character)
                            : std::string(1, static_cast<char>(mapping.character));
  }
  return typedKey(name);
}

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
  std::uint64_t presentedRevision = 0;
  bool presentedOnce = false;
};

WebBackend::WebBackend(WebOptions options) : impl_(std::make_unique<Impl>(options)) {
  zeva_bridge_set_palette(kPaletteRgb.data(), static_cast<int>(kPaletteRgb.size()));
  pageEvents = {};
}

WebBackend::~WebBackend() = default;

void WebBackend::attach(const Screen& screen) {
  impl_->screen = &screen;
  impl_->presentedOnce = false;
}

double WebBackend::now() {
  return impl_->options.fixedClock ? impl_->virtualUnits : impl_->realUnits();
}

void WebBackend::waitUntil(double units) {
  Impl& impl = *impl_;
  impl.throwIfClosed();
  if (impl.options.fixedClock) {
    const double remaining = units - impl.virtualUnits;
    if (remaining <= 0) return impl.yieldIfDue();
    impl.sleepUntilMs(zeva_bridge_now_ms() + remaining / kUnitsPerSecond * 1000.0);
    impl.virtualUnits = units;
    return;
  }
  impl.sleepUntilMs(impl.startMs + units / kUnitsPerSecond * 1000.0);
}

void WebBackend::pollKeys(Keyboard& keyboard, bool waiting) {
  Impl& impl = *impl_;
  impl.throwIfClosed();
  if (waiting && pageEvents.keys.empty()) {
    impl.presentIfChanged();
    zeva_bridge_wait_for_key(kIdleWakeMilliseconds);
    impl.lastYieldMs = zeva_bridge_now_ms();
    impl.throwIfClosed();
  } else {
    impl.yieldIfDue();
  }
  if (impl.options.fixedClock) {
    // As a headless script does: one key at each wait for a key.
    if (!waiting || pageEvents.keys.empty()) return;
    keyboard.press(pageEvents.keys.front());
    pageEvents.keys.pop_front();
    return;
  }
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
  std::string key = keyString(name);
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
