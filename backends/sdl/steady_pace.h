#pragma once

#include <chrono>

namespace zeva {

// Gives the steps of an animation that never waits by itself a steady pace: each call
// returns one period after the one before. After a pause longer than a few periods a
// new animation starts, and its first step goes at once.
class SteadyPace {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SteadyPace(Clock::duration period) : period_(period) {}

  // How long to sleep before this step is shown, given the time now.
  Clock::duration delayBeforeStep(Clock::time_point now);

 private:
  Clock::duration period_;
  Clock::time_point nextStep_{};
};

}  // namespace zeva
