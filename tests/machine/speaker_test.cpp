/*
 * Plays single tones through a Speaker and checks when each starts, how long it lasts and what
 * reaches the audio sink. A tick of duration is 22 units. The log records each sound with its
 * start and mode, the back end keeps the frequency and units it was handed, and its clock moves
 * only by the speaker's waits or by advance(). Comparing the three shows whether a call waited,
 * queued or cut the sound off.
 */
#include "machine/speaker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "machine/errors.h"

namespace zeva {
namespace {

// Keeps what reaches the audio sink.
class SinkBackend : public HeadlessBackend {
 public:
  // Drops the start time, because the log already gives it, and keeps the pair the sink was handed
  // so that the two can be compared.
  void queueSound(double, int frequency, int units) override {
    sounds.emplace_back(frequency, units);
  }
  std::vector<std::pair<int, int>> sounds;
};

struct SpeakerFixture : ::testing::Test {
  SpeakerFixture() { speaker.setObserver(&log); }
  SinkBackend backend;
  Speaker speaker{backend};
  SoundLog log;
};

// A foreground call waits until its own tone starts. Ten calls thus wait through nine tones, 9 *
// 22 = 198, while the queue ends one tone later at 220.
TEST_F(SpeakerFixture, TenForegroundTicksArePacedByTheirLength) {
  for (int i = 0; i < 10; ++i) speaker.tone(440, 1);
  ASSERT_EQ(log.entries.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(log.entries[i].start, 22.0 * i);
    EXPECT_EQ(log.entries[i].units, 22);
    EXPECT_EQ(log.entries[i].mode, SoundMode::Foreground);
  }
  // The call returns while its tone sounds: the last started at 198.
  EXPECT_EQ(backend.now(), 198);
  EXPECT_EQ(speaker.queueEnd(), 220);
}

TEST_F(SpeakerFixture, DurationsAndFrequenciesAreRoundedHalvesToEven) {
  const struct {
    float hertz, ticks;
    int roundedHertz, units;
  } cases[] = {{440.4f, 0.023f, 440, 1}, {40.5f, 0.3f, 40, 7}, {2400, 1, 2400, 22},
               {99.5f, 1.5f, 100, 33},   {600, 0.25f, 600, 6}, {600, 0.125f, 600, 3}};
  for (const auto& c : cases) speaker.tone(c.hertz, c.ticks);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(log.entries[i].frequency, cases[i].roundedHertz) << i;
    EXPECT_EQ(log.entries[i].units, cases[i].units) << i;
    EXPECT_EQ(backend.sounds[i], std::make_pair(cases[i].roundedHertz, cases[i].units)) << i;
  }
}

TEST_F(SpeakerFixture, FrequenciesOutsideTheGeneratorAreClampedNotRefused) {
  speaker.tone(0, 1);
  speaker.tone(-50, 1);
  speaker.tone(1e7f, 1);
  EXPECT_EQ(backend.sounds[0].first, 37);
  EXPECT_EQ(backend.sounds[1].first, 37);
  EXPECT_EQ(backend.sounds[2].first, 32767);
  for (std::size_t i = 0; i < 3; ++i) {
    // The log must hold the clamped frequency, not the one asked for.
    EXPECT_EQ(log.entries[i].frequency, backend.sounds[i].first) << "logged as it sounds";
  }
}

TEST_F(SpeakerFixture, BadDurationsAreIllegal) {
  // Infinity and not a number have no length in units, so they are refused like a negative
  // duration.
  for (float ticks : {-0.5f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    EXPECT_THROW(speaker.tone(440, ticks), IllegalFunctionCall) << ticks;
  }
}

// Three whole notes of 800 units are queued when the zero tone comes at 10. It waits for none of
// them, pulls the queue end back to the present and is still logged, with 0 units.
TEST_F(SpeakerFixture, ZeroDurationSilencesAtOnceAndEmptiesTheQueue) {
  speaker.playMusic("MB L1 C C C");
  backend.advance(10);
  speaker.tone(440, 0);
  EXPECT_EQ(backend.now(), 10);
  EXPECT_EQ(speaker.queueEnd(), 10);
  EXPECT_EQ(backend.soundStops(), 1u);
  EXPECT_EQ(log.entries.back().kind, SoundLog::Kind::Tone);
  EXPECT_EQ(log.entries.back().units, 0);
  // The next tone starts now, not behind the tune that was cut off.
  speaker.tone(440, 1);
  EXPECT_EQ(log.entries.back().start, 10);
}

TEST_F(SpeakerFixture, ATinyDurationRoundingToZeroAlsoSilences) {
  speaker.tone(440, 1);
  speaker.tone(440, 0.02f);  // 0.44 units
  EXPECT_EQ(backend.soundStops(), 1u);
  // The first tone would have ended at 22; nothing has moved the clock, so the cut queue ends at
  // 0.
  EXPECT_EQ(speaker.queueEnd(), 0);
}

// Filling the queue costs no time. One tone more has to wait 22 units for a place, yet it still
// starts behind all the others.
TEST_F(SpeakerFixture, BackgroundWaitsOnlyForAFreePlace) {
  speaker.playMusic("MB");
  for (std::size_t i = 0; i < Speaker::kCapacity; ++i) speaker.tone(440, 1);
  EXPECT_EQ(backend.now(), 0);
  EXPECT_EQ(speaker.queueEnd(), 22.0 * Speaker::kCapacity);
  speaker.tone(440, 1);  // waits for the oldest entry to finish
  EXPECT_EQ(backend.now(), 22);
  EXPECT_EQ(log.entries.back().start, 22.0 * Speaker::kCapacity);
  EXPECT_EQ(log.entries.back().mode, SoundMode::Background);
}

TEST_F(SpeakerFixture, BackgroundAfterAnIdleSpellStartsNow) {
  speaker.playMusic("MB");
  speaker.tone(440, 1);
  backend.advance(500);
  speaker.tone(440, 1);
  // The queue ran dry at 22, so the start is the later of queue end and present time.
  EXPECT_EQ(log.entries.back().start, 500);
  EXPECT_EQ(speaker.queueEnd(), 522);
}

}  // namespace
}  // namespace zeva
