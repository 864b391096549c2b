#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace zeva {

// The sounds handed to the audio device, placed on one timeline: an entry that starts
// at `start` units in the Speaker's schedule plays from sample offset + start * rate,
// so entries that touch in the schedule touch on the speaker, sample for sample. The
// offset is chosen when the first entry arrives, `lead` samples after what has been
// rendered; it moves only when an entry would start in the past (the game stalled)
// and, at a gap in the schedule, when the device's clock has drifted the entries more
// than twice the lead ahead. Not thread-safe: the back end locks around it.
class SquareWaveQueue {
 public:
  static constexpr std::int16_t kAmplitude = 3000;
  // More entries than the Speaker can ever hand over before they play.
  static constexpr std::size_t kMaxEntries = 4096;

  SquareWaveQueue(int sampleRate, int leadSamples);

  // A square wave of the frequency (0: silence) for `units` Speaker units from `start`.
  void push(double start, int frequency, int units);
  // Silence from the next sample on.
  void clear();
  void render(std::int16_t* out, std::size_t count);

  std::size_t size() const { return entries_.size(); }
  std::uint64_t samplesRendered() const { return samplesRendered_; }
  // How many times an entry arrived too late for its place and the timeline moved.
  std::uint64_t lateStarts() const { return lateStarts_; }

 private:
  struct Entry {
    int frequency;
    double beginSample;
    double endSample;
  };

  void anchor(double start, double atSample);

  int sampleRate_;
  double samplesPerUnit_;
  double lead_;
  std::deque<Entry> entries_;
  std::uint64_t samplesRendered_ = 0;
  bool anchored_ = false;
  double offset_ = 0;         // the sample at which the schedule's time 0 plays
  double lastEnd_ = 0;        // the schedule's end of the last entry, in units
  double lastEndSample_ = 0;  // and where it ends on the speaker
  double phase_ = 0;
  std::uint64_t lateStarts_ = 0;
};

}  // namespace zeva
