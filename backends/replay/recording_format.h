#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/errors.h"

namespace zeva {

// A recording of a run: the settings it started with and, step by step, every clock
// reading the game made and every key it was given. A step is one call of the back
// end that lets time pass (a wait or a keyboard read); time stands still in between.
// The first line names the format. Format 1 holds every reading; format 2 leaves out
// those a replay can derive (see derivedReading).
inline constexpr std::string_view kRecordingFirstWord = "zeva-recording";
inline constexpr int kRecordingFormat = 2;  // the one written
// Clock readings are kept in thousandths of a Speaker unit (about 1.7 microseconds).
inline constexpr double kRecordedTicksPerUnit = 1000.0;

// A time in recorded ticks, rounded up, so that a reading after waitUntil(units) is never
// below units.
std::int64_t ticksAtOrAfter(double units);
// What the game reads from a clock that stood still since the last reading `lastTicks`
// but for the step's wait (none at a keyboard read): the reading a format-2 recording
// leaves out.
std::int64_t derivedReading(std::int64_t lastTicks, std::optional<double> waitedUntil);

struct RecordingHeader {
  int format = kRecordingFormat;
  double startSecondsOfDay = 0;  // whole seconds
  std::optional<int> scene;      // every sortie over this scene
  bool muted = false;            // the sound factor starts at 0
  // The build that recorded it: the program's version and a digest of its rules. Older
  // recordings carry neither.
  std::string version;
  std::string rules;
};

// The build that runs: a recording or a stream of another is refused.
struct BuildIdentity {
  std::string version;
  std::string rules;
};
const BuildIdentity& thisBuild();
// The one line that refuses another build's recording, naming both.
std::string otherBuildMessage(const RecordingHeader& header);
bool isOtherBuild(const RecordingHeader& header);

struct RecordedEvent {
  // End: the game ended by itself after this step; Stop: the program was ended from
  // outside (the window closed, a script used up) during this step; Digest: a sortie
  // starts at this step, and the game state there has this digest.
  enum class Kind { Clock, Keys, End, Stop, Digest };
  Kind kind = Kind::Clock;
  std::uint64_t steps = 0;        // steps since the previous event
  std::uint64_t step = 0;         // steps since the start (filled in when read)
  std::int64_t clock = 0;         // Clock, Keys: the reading, in ticks since the start
  std::vector<std::string> keys;  // Keys: delivered at this keyboard read
  int status = 0;                 // End, Stop: the program's exit status
  std::string digest;             // Digest
  int lineNumber = 0;
};

struct Recording {
  RecordingHeader header;
  std::vector<RecordedEvent> events;
  int lineAfterLast = 1;  // where a message about the end of the file points
};

// A recording that cannot be replayed; the message names the file and the line.
class ReplayError : public BadInput {
 public:
  using BadInput::BadInput;
};

// An event's line (not a setting's): its first word.
bool isEventLine(std::string_view line);

// The text of each part of a recording, one line each with its line feed.
std::string headerText(const RecordingHeader& header);
// `previousClock` is the reading of the event before (0 for the first).
std::string eventLine(const RecordedEvent& event, std::int64_t previousClock);

// A key string as one word of a recording: a printable ASCII character stands for
// itself, every other byte is written %XX.
std::string keyWord(const std::string& key);
std::optional<std::string> keyOfWord(std::string_view word);

// Reads a recording line by line, as it arrives: a stream still being written. The
// game's scenes are 1..sceneCount; a recording over another is refused.
class RecordingReader {
 public:
  RecordingReader(std::string fileName, int sceneCount);
  ~RecordingReader();
  RecordingReader(const RecordingReader&) = delete;
  RecordingReader& operator=(const RecordingReader&) = delete;

  // One line without its line feed; throws ReplayError naming it.
  void add(std::string_view line);
  // The settings are read: the first event has come.
  bool headerDone() const;
  // Throws ReplayError when the settings lack the clock.
  void finishHeader();
  bool ended() const;
  Recording& recording();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Throws ReplayError. A last line without its line feed was cut while being written
// and is left out. The game's scenes are 1..sceneCount; a recording over another is refused.
Recording parseRecording(std::string_view text, const std::string& fileName, int sceneCount);
Recording readRecordingFile(const std::string& fileName, int sceneCount);

}  // namespace zeva
