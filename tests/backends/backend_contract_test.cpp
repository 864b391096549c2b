// What every back end promises the machine, checked over each one that can be built here:
// time never runs backwards, a wait meets its deadline, a frame is copied during the call
// that hands it over, and a window closed from outside ends the program.
// Left out: the replay, which takes only the calls its recording holds, and the page's
// back end, which builds only for the browser.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "backends/headless/script.h"
#include "backends/net/follower.h"
#include "backends/net/host_seat.h"
#include "backends/net/relay_link.h"
#include "backends/replay/recording_backend.h"
#include "backends/replay/replay_backend.h"
#include "machine/errors.h"
#include "machine/palette.h"
#include "pilot/pilot_backend.h"
#ifdef ZEVA_TEST_WINDOW
#include <SDL.h>

#include "backends/sdl/sdl_backend.h"
#endif

namespace zeva {
namespace {

constexpr double kMs = kUnitsPerSecond / 1000;
constexpr std::uint8_t kFirstColour = colour::kLightRed;
constexpr std::uint8_t kSecondColour = colour::kLightBlue;
static_assert(kPaletteRgb[kFirstColour] != kPaletteRgb[kSecondColour]);

// A picture of one colour, in storage the test owns and overwrites.
struct Picture {
  explicit Picture(std::uint8_t index) { fill(index); }
  void fill(std::uint8_t index) { indices.fill(index); }
  Frame frame() const { return Frame{indices, palette}; }

  std::array<std::uint8_t, Frame::kPixels> indices{};
  std::array<std::uint32_t, colour::kCount> palette = kPaletteRgb;
};

// Beneath a stage: virtual time, no keys; it keeps a copy of each frame it is handed, and
// once closed from outside it ends the program at the next call that lets time pass.
class Probe : public Backend {
 public:
  double now() override { return time_; }
  void waitUntil(double units) override {
    endIfClosed();
    time_ = std::max(time_, units);
  }
  void pollKeys(KeyBuffer& /*keys*/, PollState /*state*/) override { endIfClosed(); }
  void queueSound(double /*start*/, int /*frequency*/, int /*units*/) override {}
  void stopSound() override {}
  void showFrame(const Frame& frame) override { lastPalette_ = frame.palette[frame.indices[0]]; }
  void present() override { presented_ = lastPalette_; }
  void silentAnimationStep() override { endIfClosed(); }

  bool closed = false;
  // The colour of the top left pixel of the frame presented last, as 0xRRGGBB.
  std::optional<std::uint32_t> presented() const { return presented_; }

 private:
  void endIfClosed() const {
    if (closed) throw ProgramEnd(0);
  }

  double time_ = 0;
  std::uint32_t lastPalette_ = 0;
  std::optional<std::uint32_t> presented_;
};

// Each back end under test, with what it needs beneath it, and what of it can be seen:
// the colour it presents (none where nothing is shown) and a way to close it from outside
// (false where it has no window).

// A script with a key for each of the tests' waits for one: used up, it would end the run.
struct HeadlessRig {
  static constexpr const char* kName = "Headless";
  static Script keys() {
    std::istringstream text("key a\nkey b\nkey c\nkey d\n");
    return parseScript(text, "keys");
  }
  Backend& backend() { return headless; }
  std::optional<std::uint32_t> presented() { return std::nullopt; }
  bool close() { return false; }
  HeadlessBackend headless{keys()};
};

struct NoPlayerRig {
  static constexpr const char* kName = "NoPlayer";
  Backend& backend() { return nothing; }
  std::optional<std::uint32_t> presented() { return std::nullopt; }
  bool close() { return false; }
  NoPlayer nothing;
};

// A stage over the probe, which shows what the stage hands on and can be closed.
struct OverProbe {
  std::optional<std::uint32_t> presented() { return probe.presented(); }
  bool close() { return probe.closed = true; }
  Probe probe;
};

struct PilotRig : OverProbe {
  static constexpr const char* kName = "Pilot";
  Backend& backend() { return pilots; }
  PilotBackend pilots{probe, 10 * kMs};
};

struct RecordingRig : OverProbe {
  static constexpr const char* kName = "Recording";
  Backend& backend() { return recording; }
  std::vector<std::string> lines;
  RecordingBackend recording{probe, "", RecordingHeader{},
                             [this](const std::string& line) { lines.push_back(line); }};
};

// A relay that says nothing, as before a guest comes.
class QuietRelay : public RelayLink {
 public:
  void send(const std::vector<std::string>& /*lines*/) override {}
  std::optional<std::string> nextLine(std::chrono::milliseconds /*wait*/) override {
    return std::nullopt;
  }
  bool ended() override { return false; }
  std::string endReason() override { return {}; }
};

// A host's seat, his guest still awaited.
struct HostSeatRig : OverProbe {
  static constexpr const char* kName = "HostSeat";
  Backend& backend() { return seat; }
  QuietRelay relay;
  HostSeat seat{probe, relay, SeatHooks{}};
};

// A live replay's pace, caught up with its stream.
struct LivePaceRig : OverProbe {
  static constexpr const char* kName = "LivePace";
  LivePaceRig() { pace.goLive(0); }
  Backend& backend() { return pace; }
  LivePace pace{probe};
};

#ifdef ZEVA_TEST_WINDOW
// The real window: under the dummy video driver here, under Xvfb in the window tests.
struct WindowRig {
  static constexpr const char* kName = "Window";
  static SdlOptions options() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return SdlOptions{.fullscreen = false, .sound = false, .scale = 1};
  }
  Backend& backend() { return window; }
  // What the window's renderer holds after the present, read back from its middle.
  std::optional<std::uint32_t> presented() {
    SDL_Renderer* renderer = SDL_GetRenderer(shownWindow());
    if (renderer == nullptr) return std::nullopt;
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_RenderSetLogicalSize(renderer, 0, 0);  // read in the output's own pixels
    const SDL_Rect middle{width / 2, height / 2, 1, 1};
    std::uint32_t pixel = 0;
    const int read =
        SDL_RenderReadPixels(renderer, &middle, SDL_PIXELFORMAT_ARGB8888, &pixel, sizeof pixel);
    SDL_RenderSetLogicalSize(renderer, Frame::kWidth, Frame::kHeight);
    if (read != 0) return std::nullopt;
    return pixel & 0xFFFFFFu;
  }
  // As its close button does (the quit of the whole program is the window's own test).
  bool close() {
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(shownWindow());
    return SDL_PushEvent(&close) == 1;
  }
  // The newest window: this rig's.
  static SDL_Window* shownWindow() {
    SDL_Window* newest = nullptr;
    for (Uint32 id = 1; id < 1000; ++id) {
      if (SDL_Window* window = SDL_GetWindowFromID(id)) newest = window;
    }
    return newest;
  }
  SdlBackend window{options()};
};
#endif

template <typename Rig>
class BackendContract : public ::testing::Test {
 protected:
  Rig rig;
  Backend& backend = rig.backend();
};

using Rigs =
    ::testing::Types<HeadlessRig, NoPlayerRig, PilotRig, RecordingRig, HostSeatRig, LivePaceRig
#ifdef ZEVA_TEST_WINDOW
                     ,
                     WindowRig
#endif
                     >;

struct RigName {
  template <typename Rig>
  static std::string GetName(int /*index*/) {
    return Rig::kName;
  }
};
TYPED_TEST_SUITE(BackendContract, Rigs, RigName);

TYPED_TEST(BackendContract, TimeNeverRunsBackwards) {
  Backend& backend = this->backend;
  const Picture picture(kFirstColour);
  double last = backend.now();
  const auto check = [&](const char* after) {
    const double time = backend.now();
    EXPECT_GE(time, last) << "after " << after;
    last = time;
  };
  for (int round = 0; round < 3; ++round) {
    KeyBuffer keys;
    backend.pollKeys(keys, {});
    check("a read of the keyboard");
    backend.queueSound(backend.now(), 440, 2);
    check("a sound queued");
    backend.showFrame(picture.frame());
    check("a frame handed over");
    backend.waitUntil(backend.now() + 2 * kMs);
    check("a wait");
    backend.silentAnimationStep();
    check("a silent step");
    backend.pollKeys(keys, {.waiting = true});
    check("a wait for a key");
    // A deadline already past moves nothing back.
    backend.waitUntil(last - 5 * kMs);
    check("a wait for a time gone by");
    backend.stopSound();
    check("the sound stopped");
  }
  backend.present();
  check("the last present");
}

TYPED_TEST(BackendContract, AWaitReturnsOnceItsDeadlineHasCome) {
  Backend& backend = this->backend;
  const double start = backend.now();
  for (const double deadline :
       {start - 1 * kMs, start, start + 1, start + 3 * kMs, start + 20 * kMs}) {
    backend.waitUntil(deadline);
    EXPECT_GE(backend.now(), deadline) << (deadline - start) / kMs << " ms from the start";
  }
}

TYPED_TEST(BackendContract, AFrameIsCopiedDuringTheCallThatHandsItOver) {
  Picture picture(kFirstColour);
  this->backend.showFrame(picture.frame());
  // The caller's storage is its own again once the call returns.
  picture.fill(kSecondColour);
  this->backend.present();
  const std::optional<std::uint32_t> shown = this->rig.presented();
  if (!shown) GTEST_SKIP() << "this back end shows nothing that can be read back";
  EXPECT_EQ(*shown, kPaletteRgb[kFirstColour]);
}

TYPED_TEST(BackendContract, AWindowClosedFromOutsideEndsTheProgramAtTheNextWait) {
  Backend& backend = this->backend;
  Picture picture(kFirstColour);
  backend.showFrame(picture.frame());
  backend.present();
  if (!this->rig.close()) GTEST_SKIP() << "this back end has no window to close";
  try {
    backend.waitUntil(backend.now() + 5 * kMs);
    ADD_FAILURE() << "the wait after the close returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), 0);
  }
}

}  // namespace
}  // namespace zeva
