/*
 * Spaces animation steps by a stored deadline; the caller sleeps.
 */
#include "backends/sdl/steady_pace.h"

namespace zeva {

namespace {
constexpr int kPeriodsOfAPause = 4;
}

SteadyPace::Clock::duration SteadyPace::delayBeforeStep(Clock::time_point now) {
  if (now > nextStep_ + kPeriodsOfAPause * period_) nextStep_ = now;
  const Clock::duration delay = nextStep_ > now ? nextStep_ - now : Clock::duration::zero();
  // Counts from the deadline, not now, so slightly late steps catch up.
  nextStep_ += period_;
  return delay;
}

}  // namespace zeva
