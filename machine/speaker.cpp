/*
 * Turns tones into timed entries for the back end, making the caller wait as the mode demands.
 * tone() converts and clamps, then enqueue() waits, chooses the start and records the end in
 * endTimes_ and queueEnd_. A tone that rounds to no length empties the queue and stops the sound
 * instead.
 */
#include "machine/speaker.h"

#include <algorithm>
#include <cmath>

#include "machine/backend.h"
#include "machine/errors.h"
#include "machine/rounding.h"

namespace zeva {

namespace {
// What a square-wave generator fed by an 8253 timer can sound.
constexpr int kLowestFrequency = 37;
constexpr int kHighestFrequency = 32767;
}  // namespace

Speaker::Speaker(Backend& backend) : backend_(backend) {}

void Speaker::tone(float frequency, float ticks) {
  if (!std::isfinite(ticks) || ticks < 0) throw IllegalFunctionCall();
  const float unitsExact = ticks * static_cast<float>(kUnitsPerToneTick);
  const int units = roundToWhole(unitsExact);
  // Recorded as it sounds, within what the generator can make.
  const int hertz = std::clamp(roundToWhole(frequency), kLowestFrequency, kHighestFrequency);

  if (units == 0) {
    const double now = backend_.now();
    endTimes_.clear();
    queueEnd_ = now;
    backend_.stopSound();
    if (observer_) observer_->onTone(now, hertz, 0, mode_);
    return;
  }
  const double start = enqueue(hertz, units);
  if (observer_) observer_->onTone(start, hertz, units, mode_);
}

double Speaker::enqueue(int frequency, int units) {
  if (mode_ == SoundMode::Foreground) {
    // Waits for the earlier entries, not for this one, so the caller goes on while its own sound
    // plays.
    backend_.waitUntil(queueEnd_);
  } else {
    dropFinished(backend_.now());
    while (endTimes_.size() >= kCapacity) {
      backend_.waitUntil(endTimes_.front());
      dropFinished(backend_.now());
    }
  }
  // Read again because the waits above take time. With now 100, queueEnd_ 130 and 44 units (2
  // ticks), the entry starts at 130 and ends at 174.
  const double now = backend_.now();
  dropFinished(now);
  const double start = std::max(now, queueEnd_);
  queueEnd_ = start + units;
  endTimes_.push_back(queueEnd_);
  backend_.queueSound(start, frequency, units);
  return start;
}

void Speaker::dropFinished(double now) {
  while (!endTimes_.empty() && endTimes_.front() <= now) endTimes_.pop_front();
}

}  // namespace zeva
