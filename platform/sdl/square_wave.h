#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace zeva {

// The sounds handed to the audio device, rendered as square waves one after another.
// Lengths are kept in fractional samples, so that a long run of short tones does not
// drift from the Speaker's clock. Not thread-safe: the back end locks around it.
class SquareWaveQueue {
 public:
  static constexpr std::int16_t kAmplitude = 3000;
  // More entries than the Speaker can ever hand over before they play.
  static constexpr std::size_t kMaxEntries = 4096;

  explicit SquareWaveQueue(int sampleRate);

  // A square wave of the frequency (0: silence) for `units` Speaker units, after
  // everything queued before it.
  void push(int frequency, int units);
  // Silence from the next sample on.
  void clear();
  void render(std::int16_t* out, std::size_t count);

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int frequency;
    double endSample;
  };

  int sampleRate_;
  std::deque<Entry> entries_;
  std::uint64_t samplesRendered_ = 0;
  double queueEndSample_ = 0;
  double phase_ = 0;
};

}  // namespace zeva
