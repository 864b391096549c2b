#pragma once

#include <deque>
#include <string_view>

#include "machine/backend.h"

namespace zeva {

enum class SoundMode { Foreground, Background };

// A clock tick of tone() sounds for 22 Speaker units (kUnitsPerSecond).
inline constexpr double kUnitsPerToneTick = 22.0;

// Receives every sound the Speaker queues, with the time in units at which it begins.
class SoundObserver {
 public:
  virtual ~SoundObserver() = default;
  // Every call of tone(), after rounding, with the frequency that sounds (37 to 32767 Hz);
  // units 0 for a silencing call.
  virtual void onTone(double start, int frequency, int units, SoundMode mode) = 0;
  // Every note and silence that playMusic queues, with the mode it was queued in.
  virtual void onNote(double start, int frequency, int units, SoundMode mode) = 0;
  virtual void onRest(double start, int units, SoundMode mode) = 0;
};

// The music state, kept from one playMusic call to the next.
struct MusicState {
  int tempo = 120;
  int length = 4;
  int octave = 4;
  enum class Articulation { Normal, Legato, Staccato } articulation = Articulation::Normal;
};

// One note queue and one mode shared by tone() and playMusic(). The Speaker alone
// decides when a call waits; the back end decides how.
class Speaker {
 public:
  static constexpr std::size_t kCapacity = 64;

  explicit Speaker(Backend& backend);

  // Frequency in hertz and duration in clock ticks, both reals.
  void tone(float frequency, float ticks);
  // A music string; `referenced` is the string the X command plays.
  void playMusic(std::string_view commands, std::string_view referenced = {});

  SoundMode mode() const { return mode_; }
  const MusicState& music() const { return music_; }
  // The time at which everything queued so far has finished sounding.
  double queueEnd() const { return queueEnd_; }

  void setObserver(SoundObserver* observer) { observer_ = observer; }

 private:
  // Queue one entry in the current mode; returns its start time.
  double enqueue(int frequency, int units);
  void dropFinished(double now);
  // Music: the units of a note of that length with dots at the current tempo, and
  // one note (split by the articulation) or silence queued with its observer call.
  int noteUnits(int length, int dots) const;
  void playNote(int hertz, int units);
  void playRest(int units);

  Backend& backend_;
  SoundMode mode_ = SoundMode::Foreground;
  MusicState music_;
  std::deque<double> endTimes_;  // end time of every entry not yet finished
  double queueEnd_ = 0;
  SoundObserver* observer_ = nullptr;
};

}  // namespace zeva
