#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/json_string.h"
#include "platform/speaker.h"

namespace zeva {

// A file the run was asked to write cannot be written; the message names it.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A time in Speaker units, as a whole number when it is whole.
std::string jsonTime(double units);

// The run's trace as JSON Lines: every tone, note, rest and key with the time it
// begins, and at the end the game state.
class TraceWriter : public SoundObserver {
 public:
  // Throws OutputError when the file cannot be opened.
  explicit TraceWriter(const std::string& path);

  void onTone(double start, int frequency, int units, SoundMode mode) override;
  void onNote(double start, int frequency, int units, SoundMode mode) override;
  void onRest(double start, int units, SoundMode mode) override;
  // A key string as the Keyboard returns it (code page 437).
  void onKey(double time, const std::string& key);
  // The last line; stateJson is one JSON object. Throws OutputError.
  void writeEnd(double time, const std::string& stateJson);

 private:
  void writeLine(const std::string& line);

  std::string path_;
  std::ofstream out_;
};

}  // namespace zeva
