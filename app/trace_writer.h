#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "machine/errors.h"
#include "machine/json_string.h"
#include "machine/line_file.h"
#include "machine/speaker.h"

namespace zeva {

// A time in Speaker units, as a whole number when it is whole.
std::string jsonTime(double units);

// When the trace's lines reach the file: each at once where the game runs in real time
// (its trace can be followed, and a killed program leaves every line up to its end), in
// blocks of whole lines where it runs at full speed (a write per line would cost more
// than the game), the last block with the end line.
using TraceDelivery = LineDelivery;

// The run's trace as JSON Lines: every tone, note, rest and key with the time it
// begins, and at the end the game state.
class TraceWriter : public SoundObserver {
 public:
  // Throws OutputError when the file cannot be opened; so does every event after which
  // a line cannot be written.
  explicit TraceWriter(const std::string& path, TraceDelivery delivery = TraceDelivery::EachLine);
  ~TraceWriter() override = default;
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  void onTone(double start, int frequency, int units, SoundMode mode) override;
  void onNote(double start, int frequency, int units, SoundMode mode) override;
  void onRest(double start, int units, SoundMode mode) override;
  // A key string as the Keyboard returns it (code page 437).
  void onKey(double time, const std::string& key);
  // The last line; stateJson is one JSON object. Throws OutputError.
  void writeEnd(double time, const std::string& stateJson);

 private:
  void beginLine(double time, std::string_view field);
  void endLine();

  LineFile file_;
  std::string line_;  // the line being built
};

}  // namespace zeva
