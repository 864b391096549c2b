// A live replay's buffer against the network's jitter: as small as the lines allow.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "backends/net/follower.h"

namespace zeva {
namespace {

constexpr double kMs = kUnitsPerSecond / 1000;

// The window's clock, set by the test; a wait records where it was asked to go.
struct Window : Backend {
  double clock = 0;
  double waitedFor = 0;
  double now() override { return clock; }
  void waitUntil(double units) override { waitedFor = units; }
  void pollKeys(KeyBuffer&, PollState) override {}
  void queueSound(double, int, int) override {}
  void stopSound() override {}
};

// Lines every 20 ms of the host's clock; each comes `delays[i]` ms after its time, but
// not before the line ahead of it.
double bufferAfter(Window& window, LivePace& pace, const std::vector<double>& delays,
                   double& hostClock) {
  for (const double delay : delays) {
    hostClock += 20 * kMs;
    window.clock = std::max(window.clock, hostClock + delay * kMs);
    pace.arrived(hostClock);
  }
  return pace.buffer() / kMs;
}

TEST(LivePace, TheBufferFollowsTheLatenessOfRecentLines) {
  Window window;
  LivePace pace(window);
  double host = 0;
  window.clock = 1;
  pace.goLive(host);
  // On loopback: the floor, a host's grouping of its lines.
  EXPECT_NEAR(bufferAfter(window, pace, std::vector<double>(50, 1), host), 20, 0.1);
  // A line 60 ms late among them, the next one held up behind it: the buffer covers
  // the message they came in.
  EXPECT_NEAR(bufferAfter(window, pace, {1, 61, 1}, host), 41 - 1 + 5, 0.1);
  pace.waitUntil(host);
  EXPECT_NEAR((window.waitedFor - host) / kMs, 1 + 45, 0.1);
  // Seconds later that line is forgotten.
  EXPECT_NEAR(bufferAfter(window, pace, std::vector<double>(200, 1), host), 20, 0.1);
  // A line that ends a wait for a key came when the host's wait let it: the buffer stays.
  host += 20 * kMs;
  window.clock = host + 60 * kMs;
  pace.arrived(host, true);
  EXPECT_NEAR(pace.buffer() / kMs, 20, 0.1);
  // A stalled network: no more than the ceiling.
  EXPECT_NEAR(bufferAfter(window, pace, {1, 1, 900}, host), 150, 0.1);
}

// A host whose clock stands still while it waits (a headless one): each line comes later
// than the one before, and plays as soon as it comes, not a buffer behind the first.
TEST(LivePace, LinesOfAClockThatStoodStillPlayAsTheyCome) {
  Window window;
  LivePace pace(window);
  pace.goLive(0);
  for (int key = 1; key <= 20; ++key) {
    window.clock = key * 30 * kMs;
    pace.arrived(0);
    pace.waitUntil(0);
    EXPECT_LE(window.waitedFor - window.clock, 20 * kMs) << key;
  }
}

// Catching up, the pace keeps the last frame it was handed until it goes live or the run
// presents: a copy, since the machine draws on in its screen meanwhile.
TEST(LivePace, AFrameHeldWhileCatchingUpIsShownAsItWasHandedOver) {
  struct ShowingWindow : Window {
    std::vector<std::uint8_t> shownFirstPixels;
    void showFrame(const Frame& frame) override { shownFirstPixels.push_back(frame.indices[0]); }
  };
  const struct {
    const char* shownBy;
    void (*end)(LivePace&);
  } cases[] = {
      {"going live", [](LivePace& pace) { pace.goLive(0); }},
      {"the present", [](LivePace& pace) { pace.present(); }},
  };
  for (const auto& each : cases) {
    ShowingWindow window;
    LivePace pace(window);
    std::array<std::uint8_t, Frame::kPixels> screen{};
    screen.fill(colour::kYellow);
    pace.showFrame(Frame{screen, kPaletteRgb});
    screen.fill(colour::kBlue);
    EXPECT_TRUE(window.shownFirstPixels.empty()) << "shown while catching up";
    each.end(pace);
    EXPECT_EQ(window.shownFirstPixels, std::vector<std::uint8_t>{colour::kYellow})
        << "shown by " << each.shownBy;
  }
}

}  // namespace
}  // namespace zeva
