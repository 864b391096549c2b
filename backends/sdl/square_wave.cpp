#include "backends/sdl/square_wave.h"

#include <algorithm>
#include <cmath>

#include "machine/speaker.h"

namespace zeva {

SquareWaveQueue::SquareWaveQueue(int sampleRate, int leadSamples)
    : sampleRate_(sampleRate), samplesPerUnit_(sampleRate / kUnitsPerSecond), lead_(leadSamples) {}

void SquareWaveQueue::anchor(double start, double atSample) {
  // A whole sample, so that the entries' edges fall where the schedule puts them.
  offset_ = std::ceil(atSample) - start * samplesPerUnit_;
  anchored_ = true;
}

void SquareWaveQueue::push(double start, int frequency, int units) {
  if (units <= 0 || entries_.size() >= kMaxEntries) return;
  const auto rendered = static_cast<double>(samplesRendered_);
  const bool touches = anchored_ && start == lastEnd_;
  if (!anchored_) {
    anchor(start, rendered + lead_);
  } else if (offset_ + start * samplesPerUnit_ < rendered) {
    ++lateStarts_;
    anchor(start, rendered + lead_);
  } else if (!touches && offset_ + start * samplesPerUnit_ > rendered + 2 * lead_) {
    anchor(start, std::max(rendered + lead_, lastEndSample_));
  }
  const double begin = std::max(offset_ + start * samplesPerUnit_, lastEndSample_);
  lastEnd_ = start + units;
  lastEndSample_ = std::max(begin, offset_ + lastEnd_ * samplesPerUnit_);
  entries_.push_back({frequency, begin, lastEndSample_});
}

void SquareWaveQueue::clear() {
  entries_.clear();
  lastEndSample_ = static_cast<double>(samplesRendered_);
}

void SquareWaveQueue::render(std::int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, ++samplesRendered_) {
    const auto sample = static_cast<double>(samplesRendered_);
    while (!entries_.empty() && sample >= entries_.front().endSample) entries_.pop_front();
    const bool begun = !entries_.empty() && sample >= entries_.front().beginSample;
    const int frequency = begun ? entries_.front().frequency : 0;
    // At half the sample rate and beyond a square wave only aliases: keep it silent.
    if (frequency <= 0 || frequency * 2 >= sampleRate_) {
      out[i] = 0;
      continue;
    }
    // The phase runs on from one tone into the next, so a change of pitch clicks not.
    out[i] = phase_ < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    phase_ += static_cast<double>(frequency) / sampleRate_;
    phase_ -= std::floor(phase_);
  }
}

}  // namespace zeva
