#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

// A recording of a run: the settings it started with and, step by step, every clock
// reading the game made and every key it was given. A step is one call of the back
// end that lets time pass (a wait or a keyboard read); time stands still in between.
inline constexpr std::string_view kRecordingFirstLine = "zeva-recording 1";
// Clock readings are kept in thousandths of a Speaker unit (about 1.7 microseconds).
inline constexpr double kRecordedTicksPerUnit = 1000.0;

struct RecordingHeader {
  double startSecondsOfDay = 0;  // whole seconds
  std::optional<int> scene;      // every sortie over this scene
  bool muted = false;            // the sound factor starts at 0
};

struct RecordedEvent {
  // End: the game ended by itself after this step; Stop: the program was ended from
  // outside (the window closed, a script used up) during this step.
  enum class Kind { Clock, Keys, End, Stop };
  Kind kind = Kind::Clock;
  std::uint64_t steps = 0;        // steps since the previous event
  std::uint64_t step = 0;         // steps since the start (filled in when read)
  std::int64_t clock = 0;         // Clock, Keys: the reading, in ticks since the start
  std::vector<std::string> keys;  // Keys: delivered at this keyboard read
  int status = 0;                 // End, Stop: the program's exit status
  int lineNumber = 0;
};

struct Recording {
  RecordingHeader header;
  std::vector<RecordedEvent> events;
  int lineAfterLast = 1;  // where a message about the end of the file points
};

// A recording that cannot be replayed; the message names the file and the line.
class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of each part of a recording, one line each with its line feed.
std::string headerText(const RecordingHeader& header);
// `previousClock` is the reading of the event before (0 for the first).
std::string eventLine(const RecordedEvent& event, std::int64_t previousClock);

// A key string as one word of a recording: a printable ASCII character stands for
// itself, every other byte is written %XX.
std::string keyWord(const std::string& key);
std::optional<std::string> keyOfWord(std::string_view word);

// Throws ReplayError. A last line without its line feed was cut while being written
// and is left out.
Recording parseRecording(std::string_view text, const std::string& fileName);
Recording readRecordingFile(const std::string& fileName);

}  // namespace zeva
