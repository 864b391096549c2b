// The sound of the real back end, written by SDL's disk audio driver and compared
// with the Speaker's schedule.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "backends/sdl/sdl_backend.h"
#include "backends/sdl/square_wave.h"
#include "machine/speaker.h"

namespace zeva {
namespace {

constexpr int kRate = 48000;
constexpr double kSamplesPerUnit = kRate / kUnitsPerSecond;

struct Heard {
  std::vector<std::int16_t> samples;
  std::vector<SoundLog::Entry> schedule;
};

// Plays through a Speaker over the real back end and returns what the audio device got.
Heard listen(const std::function<void(Speaker&)>& play) {
  // One file per test and process: builds side by side run the same tests at once.
  const std::string path = ::testing::TempDir() + "zeva_sound_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(getpid()) + ".raw";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  // The driver's own pause for a buffer, a little longer than the 10.67 ms it plays:
  // its whole milliseconds would otherwise run faster than the clock.
  setenv("SDL_DISKAUDIODELAY", "11", 1);
  Heard heard;
  {
    SdlBackend backend{SdlOptions{.fullscreen = false, .sound = true}};
    Speaker speaker(backend);
    SoundLog log;
    speaker.setObserver(&log);
    play(speaker);
    backend.waitUntil(speaker.queueEnd() + 60);  // the lead and the last buffers
    heard.schedule = log.entries;
  }
  std::ifstream file(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
  heard.samples.resize(bytes.size() / 2);
  std::copy(bytes.begin(), bytes.begin() + static_cast<long>(heard.samples.size() * 2),
            reinterpret_cast<char*>(heard.samples.data()));
  std::remove(path.c_str());
  return heard;
}

// The schedule rendered as the speaker should play it: each run of entries that touch
// in the schedule sample for sample from where its first tone is heard. Returns the
// samples that differ, where a square-wave edge one sample off is no difference.
int samplesUnlikeTheSchedule(const Heard& heard) {
  const std::vector<std::int16_t>& got = heard.samples;
  std::vector<std::int16_t> expected(got.size(), 0);
  std::size_t searchFrom = 0;
  double origin = 0;  // the sample at which the schedule's time 0 plays
  double phase = 0;
  double previousEnd = -1;
  for (const SoundLog::Entry& entry : heard.schedule) {
    if (entry.start != previousEnd) {  // a gap in the schedule: find where it is heard
      const auto first = std::find_if(got.begin() + static_cast<long>(searchFrom), got.end(),
                                      [](std::int16_t s) { return s != 0; });
      if (first == got.end()) return static_cast<int>(got.size());
      origin = static_cast<double>(first - got.begin()) - entry.start * kSamplesPerUnit;
    }
    previousEnd = entry.start + entry.units;
    const auto begin = static_cast<std::size_t>(std::ceil(origin + entry.start * kSamplesPerUnit));
    const auto end = std::min(
        got.size(), static_cast<std::size_t>(std::ceil(origin + previousEnd * kSamplesPerUnit)));
    for (std::size_t i = begin; i < end && entry.frequency > 0; ++i) {
      expected[i] = phase < 0.5 ? SquareWaveQueue::kAmplitude : -SquareWaveQueue::kAmplitude;
      phase += static_cast<double>(entry.frequency) / kRate;
      phase -= std::floor(phase);
    }
    searchFrom = end;
  }
  int unlike = 0;
  for (std::size_t i = 1; i + 1 < got.size(); ++i) {
    const bool edge = expected[i - 1] != expected[i] || expected[i] != expected[i + 1];
    unlike += got[i] != expected[i] && !edge;
  }
  return unlike;
}

// The runs of sounding samples, as [first, end) pairs.
std::vector<std::pair<std::size_t, std::size_t>> soundingRuns(const std::vector<std::int16_t>& s) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) continue;
    const std::size_t first = i;
    while (i < s.size() && s[i] != 0) ++i;
    runs.emplace_back(first, i);
  }
  return runs;
}

TEST(WindowSound, AShotsOneUnitTonesSoundAsOneUnbrokenWave) {
  // A shot's flight: one one-unit foreground tone per pixel, its pitch following the height.
  const Heard heard = listen([](Speaker& speaker) {
    for (int x = 0; x < 208; ++x) speaker.tone(static_cast<float>(900 + 200 + x / 4), 0.023f);
  });
  ASSERT_EQ(heard.schedule.size(), 208u);
  EXPECT_EQ(samplesUnlikeTheSchedule(heard), 0);
  const auto runs = soundingRuns(heard.samples);
  if (heard.schedule.back().start - heard.schedule.front().start == 207) {  // not stalled
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(static_cast<double>(runs[0].second - runs[0].first), 208 * kSamplesPerUnit, 1);
  }
}

TEST(WindowSound, ATuneKeepsEveryNoteAndRestToTheSample) {
  // Five eighth notes at tempo 120: 87 units of sound and 12 of silence each.
  const Heard heard = listen([](Speaker& speaker) { speaker.playMusic("MB o3 L8 E D+ E D+ E"); });
  ASSERT_EQ(heard.schedule.size(), 10u);
  EXPECT_EQ(samplesUnlikeTheSchedule(heard), 0);
  const auto runs = soundingRuns(heard.samples);
  ASSERT_EQ(runs.size(), 5u);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(runs[i].second - runs[i].first), 87 * kSamplesPerUnit, 1);
    EXPECT_NEAR(static_cast<double>(runs[i].first - runs[0].first), i * 99 * kSamplesPerUnit, 1);
  }
}

// Whether every tone started where the one before it ended in the model: a machine busy
// enough to wake the game more than the wait's slack late starts the next tone late.
bool playedWithoutStall(const Heard& heard, double unitsApart) {
  for (std::size_t i = 1; i < heard.schedule.size(); ++i) {
    if (heard.schedule[i].start - heard.schedule[i - 1].start != unitsApart) return false;
  }
  return true;
}

TEST(WindowSound, TheExitSequencesTenTonesStart22UnitsApart) {
  const auto play = [](Speaker& speaker) {
    for (int i = 1; i <= 10; ++i) speaker.tone(static_cast<float>(i * 100), 1);
  };
  // A run stalled by a busy machine is played again, twice at most.
  Heard heard = listen(play);
  for (int again = 0; again < 2 && !playedWithoutStall(heard, 22); ++again) heard = listen(play);
  ASSERT_EQ(heard.schedule.size(), 10u);
  for (std::size_t i = 1; i < heard.schedule.size(); ++i) {
    EXPECT_EQ(heard.schedule[i].start - heard.schedule[i - 1].start, 22) << "tone " << i;
  }
  EXPECT_EQ(samplesUnlikeTheSchedule(heard), 0);
  const auto runs = soundingRuns(heard.samples);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NEAR(static_cast<double>(runs[0].second - runs[0].first), 220 * kSamplesPerUnit, 1);
}

}  // namespace
}  // namespace zeva
