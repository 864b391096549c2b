#pragma once

#include <string>

namespace zeva {

class Backend;

// The time of day: a start time plus the back end's time since program start.
class GameClock {
 public:
  static constexpr double kTicksPerSecond = 18.2;

  GameClock(Backend& backend, double startSecondsOfDay);

  // Seconds since midnight, in steps of one clock tick.
  float secondsSinceMidnight() const;
  // "hh:mm:ss", 24-hour clock.
  std::string timeOfDay() const;

 private:
  double secondsOfDay() const;

  Backend& backend_;
  double startSecondsOfDay_;
};

// Seconds since midnight of the machine's local time now.
double localSecondsOfDay();

}  // namespace zeva
