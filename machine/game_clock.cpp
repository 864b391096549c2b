/*
 * Derives the time of day from a fixed start plus the back end's elapsed units, so it advances
 * only as the back end's time does.
 */
#include "machine/game_clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "machine/backend.h"
#include "machine/speaker.h"

namespace zeva {

namespace {
constexpr double kSecondsPerDay = 24.0 * 60.0 * 60.0;
}

GameClock::GameClock(Backend& backend, double startSecondsOfDay)
    : backend_(backend), startSecondsOfDay_(startSecondsOfDay) {}

double GameClock::secondsOfDay() const {
  // The remainder wraps past midnight: a start of 86390 plus 20 seconds gives 10.
  return std::fmod(startSecondsOfDay_ + backend_.now() / kUnitsPerSecond, kSecondsPerDay);
}

float GameClock::secondsSinceMidnight() const {
  // Rounds down to a whole tick: 1.0 second is 18.2 ticks, so 18 / 18.2, about 0.989, is returned.
  return static_cast<float>(std::floor(secondsOfDay() * kTicksPerSecond) / kTicksPerSecond);
}

std::string GameClock::timeOfDay() const {
  const long whole = static_cast<long>(std::floor(secondsOfDay()));
  char text[64];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  return text;
}

double localSecondsOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
}

}  // namespace zeva
