#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/replay/recording_format.h"

namespace zeva {

// Passes everything on to the back end that plays, and writes to a file, as the game
// goes, each clock reading and each key the game is given, so that ReplayBackend can
// give the game the same. Each line is on disk before the game goes on, so a killed
// program leaves a recording that replays up to there.
class RecordingBackend : public Backend {
 public:
  // Throws std::runtime_error naming the file when it cannot be created.
  RecordingBackend(Backend& player, const std::string& path, const RecordingHeader& header);
  ~RecordingBackend() override;
  RecordingBackend(const RecordingBackend&) = delete;
  RecordingBackend& operator=(const RecordingBackend&) = delete;

  double now() override;
  void waitUntil(double units) override;
  void pollKeys(Keyboard& keyboard, bool waiting) override;
  void queueSound(double start, int frequency, int units) override;
  void stopSound() override;
  void silentAnimationStep() override { player_.silentAnimationStep(); }

  // The last line: the game ended by itself, or was ended from outside, with this
  // exit status. Later readings keep the last time.
  void finish(bool byItself, int status);

 private:
  void beginStep();
  double readClock();
  // One line, stamped with the current step and clock.
  void write(RecordedEvent::Kind kind, std::vector<std::string> keys = {}, int status = 0);

  Backend& player_;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::uint64_t step_ = 0;
  std::uint64_t stepWritten_ = 0;  // the step of the last line written
  std::int64_t clock_ = 0;         // the last reading, in recorded ticks
  std::int64_t clockWritten_ = 0;
  bool clockReadThisStep_ = false;
  bool finished_ = false;
};

}  // namespace zeva
