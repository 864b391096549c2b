/*
 * Tests the clock, which derives the time of day from a start time and the back end's time, and
 * the random source, which is seeded with a float. Time moves here through advance(), so the
 * results don't depend on how fast the tests run. The random tests rest on one rule: the same seed
 * gives the same sequence from its start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "machine/game_clock.h"
#include "backends/headless/headless_backend.h"
#include "machine/random_source.h"
#include "machine/speaker.h"

namespace zeva {
namespace {

TEST(GameClock, SecondsSinceMidnightMoveInWholeTicks) {
  HeadlessBackend backend;
  const GameClock clock(backend, 3600);
  EXPECT_FLOAT_EQ(clock.secondsSinceMidnight(), 3600);
  backend.advance(kUnitsPerSecond / 18.2 * 0.9);  // not yet a whole tick
  EXPECT_FLOAT_EQ(clock.secondsSinceMidnight(), 3600);
  backend.advance(kUnitsPerSecond / 18.2 * 2);
  // In total 2.9 ticks have passed, which count as 2. The tolerance absorbs float rounding: near
  // 3600 neighbouring floats are about 0.00024 apart, or 0.004 ticks.
  const float ticks = (clock.secondsSinceMidnight() - 3600) * 18.2f;
  EXPECT_NEAR(ticks, 2, 1e-2);
}

TEST(GameClock, TimeOfDayHasTwoDigitsEachAndWrapsAtMidnight) {
  const struct {
    double start;
    double secondsLater;
    const char* shown;
  } cases[] = {{0, 0, "00:00:00"},
               {9 * 3600 + 5 * 60 + 7.9, 0, "09:05:07"},
               {12 * 3600, 61, "12:01:01"},
               {23 * 3600 + 59 * 60 + 59, 2, "00:00:01"}};
  // Fractions of a second are cut, not rounded (7.9 shows as 07), and 23:59:59 plus two seconds
  // comes round to 00:00:01.
  for (const auto& c : cases) {
    HeadlessBackend backend;
    const GameClock clock(backend, c.start);
    backend.advance(c.secondsLater * kUnitsPerSecond);
    EXPECT_EQ(clock.timeOfDay(), c.shown) << c.start;
  }
  HeadlessBackend backend;
  const GameClock clock(backend, 23 * 3600 + 59 * 60 + 59);
  backend.advance(2 * kUnitsPerSecond);
  EXPECT_LT(clock.secondsSinceMidnight(), 2);
}

std::vector<float> firstValues(RandomSource& random, int count) {
  std::vector<float> values;
  for (int i = 0; i < count; ++i) values.push_back(random.randomUnit());
  return values;
}

TEST(RandomSource, ReseedingRestartsAndNeighbouringSeedsDiffer) {
  RandomSource random;
  random.seedRandom(43200.0f);
  const auto first = firstValues(random, 20);
  // Moves the sequence on, so that the reseeding below has to restart it from the middle.
  firstValues(random, 7);
  random.seedRandom(43200.0f);
  EXPECT_EQ(firstValues(random, 20), first);
  // Seeds one clock tick apart, as the game takes them from the clock.
  random.seedRandom(43200.0f + 1 / 18.2f);
  EXPECT_NE(firstValues(random, 20), first);
}

TEST(RandomSource, EngineGivesTheNumbersOfTheStandardOne) {
  for (const std::uint32_t seed : {0u, 1u, 0x4728C000u, 0xFFFFFFFFu}) {
    RandomSource::Engine engine(seed);
    std::mt19937 standard(seed);
    // The generator has a state of 624 words, so 2000 draws take it through several renewals of
    // that state.
    for (int draw = 0; draw < 2000; ++draw) ASSERT_EQ(engine(), standard()) << seed;
  }
}

// Past the engine's 624 numbers, where it stirs its state again.
TEST(RandomSource, FillingGivesTheValuesOneByOne) {
  RandomSource oneByOne;
  RandomSource filled;
  oneByOne.seedRandom(43200.0f);
  filled.seedRandom(43200.0f);
  std::vector<float> units(700);
  filled.fillUnits(units);
  EXPECT_EQ(units, firstValues(oneByOne, 700));
  // Both sources must also stand at the same place afterwards, or mixing the two ways of drawing
  // would change the sequence.
  EXPECT_EQ(filled.randomUnit(), oneByOne.randomUnit());
}

TEST(RandomSource, ValuesAreUniformInTheHalfOpenUnitInterval) {
  RandomSource random;
  random.seedRandom(0.5f);
  int buckets[10] = {};
  constexpr int kDraws = 100000;
  for (int i = 0; i < kDraws; ++i) {
    const float value = random.randomUnit();
    ASSERT_GE(value, 0.0f);
    ASSERT_LT(value, 1.0f);
    // The two assertions above keep the index within 0 to 9; a value of 0.37 counts in bucket 3.
    ++buckets[static_cast<int>(std::floor(value * 10))];
  }
  for (const int count : buckets) EXPECT_NEAR(count, kDraws / 10, kDraws / 100);
}

}  // namespace
}  // namespace zeva
