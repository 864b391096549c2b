/*
 * Turns queued tones into 16-bit samples: push fixes each entry's end on a running sample count,
 * which render advances, dropping entries as they end.
 */
#include "platform/sdl/square_wave.h"

#include <algorithm>
#include <cmath>

#include "platform/speaker.h"

namespace zeva {

SquareWaveQueue::SquareWaveQueue(int sampleRate) : sampleRate_(sampleRate) {}

void SquareWaveQueue::push(int frequency, int units) {
  if (units <= 0 || entries_.size() >= kMaxEntries) return;
  // After an idle gap the old end lies in the past; starting from it would cut the new sound short
  // or skip it.
  const double begin = std::max(queueEndSample_, static_cast<double>(samplesRendered_));
  queueEndSample_ = begin + units * (sampleRate_ / kUnitsPerSecond);
  entries_.push_back({frequency, queueEndSample_});
}

void SquareWaveQueue::clear() {
  entries_.clear();
  queueEndSample_ = static_cast<double>(samplesRendered_);
}

void SquareWaveQueue::render(std::int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, ++samplesRendered_) {
    while (!entries_.empty() &&
           static_cast<double>(samplesRendered_) >= entries_.front().endSample) {
      entries_.pop_front();
    }
    const int frequency = entries_.empty() ? 0 : entries_.front().frequency;
    // At half the sample rate and beyond a square wave only aliases: keep it silent.
    if (frequency <= 0 || frequency * 2 >= sampleRate_) {
      out[i] = 0;
      continue;
    }
    out[i] = phase_ < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    // At 441 Hz and 44100 samples a second this adds 0.01, so the sign flips about every 50
    // samples.
    phase_ += static_cast<double>(frequency) / sampleRate_;
    phase_ -= std::floor(phase_);
  }
}

}  // namespace zeva
