#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/script.h"
#include "machine/backend.h"
#include "machine/speaker.h"

namespace zeva {

// Virtual time: whatever would wait moves the clock on at once. Keys come from a
// script, delivered when the game waits (or, after an `after` line, once the clock
// has reached the moment). When the script is used up and the game waits again, the
// run ends with ProgramEnd(0).
class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Script script = {});

  double now() override { return now_; }
  void waitUntil(double units) override;
  void pollKeys(KeyBuffer& keys, PollState state) override;
  void queueSound(double start, int frequency, int units) override;
  void stopSound() override;

  void advance(double units) { now_ += units; }
  bool scriptUsedUp() const;

  // What reached the audio sink: sounds and silences queued, and stops.
  std::size_t soundsQueued() const { return soundsQueued_; }
  std::size_t soundStops() const { return soundStops_; }

  // What the `shot FILE` and `state FILE` script lines call at a wait.
  void setScreenshotWriter(std::function<void(const std::string&)> writer) {
    writeScreenshot_ = std::move(writer);
  }
  void setStateWriter(std::function<void(const std::string&)> writer) {
    writeState_ = std::move(writer);
  }

 private:
  void deliverAtWait(KeyBuffer& keys);
  void pressArmedKey(KeyBuffer& keys);
  // The current command is done: go on, and arm the deadline of a key timed by `after`.
  void finishCommand(const Script::Command& command);
  void armIfAfter();

  double now_ = 0;
  Script script_;
  std::size_t next_ = 0;                 // where the next command starts
  std::size_t pressed_ = 0;              // keys of the current key or type line already pressed
  std::optional<double> afterDeadline_;  // when the key command at next_ is due
  std::size_t soundsQueued_ = 0;
  std::size_t soundStops_ = 0;
  std::function<void(const std::string&)> writeScreenshot_;
  std::function<void(const std::string&)> writeState_;
};

// Records every tone, note and silence with its start time, for tests and traces.
class SoundLog : public SoundObserver {
 public:
  enum class Kind { Tone, Note, Rest };
  struct Entry {
    Kind kind;
    double start;
    int frequency;  // 0 for a rest
    int units;
    SoundMode mode;
  };

  void onTone(double start, int frequency, int units, SoundMode mode) override {
    entries.push_back({Kind::Tone, start, frequency, units, mode});
  }
  void onNote(double start, int frequency, int units, SoundMode mode) override {
    entries.push_back({Kind::Note, start, frequency, units, mode});
  }
  void onRest(double start, int units, SoundMode mode) override {
    entries.push_back({Kind::Rest, start, 0, units, mode});
  }

  std::vector<Entry> entries;
};

}  // namespace zeva
