/*
 * Turns recordings into text and back: a first line with the format number, then settings, then
 * events. Event lines carry differences from the line before, which the reader sums into absolute
 * steps and clock ticks, so lines must be fed in order and none left out. RecordingReader takes
 * them one at a time, and parseRecording feeds it a whole text; the first bad line throws
 * ReplayError with file and line number. The clock helpers also serve the recorder, which uses
 * them to tell which readings it can leave out.
 */
#include "backends/replay/recording_format.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backends/replay/rules_version.h"
#include "text/number_from_text.h"

namespace zeva {

namespace {

constexpr double kSecondsPerDay = 86400;
// A recording of years of play still counts its clock exactly in a double.
constexpr std::int64_t kLatestClock = std::int64_t{1} << 52;
// With the running step at most 2^62, neither the limit minus the step nor the sum of step and
// count can wrap.
constexpr std::uint64_t kLatestStep = std::uint64_t{1} << 62;
constexpr std::size_t kMostKeysPerRead = 64;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Runs of spaces separate words; a tab stays part of one. The views point into `line`, so whatever
// outlives it must be copied.
std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

template <typename Number>
std::optional<Number> wholeOf(std::string_view word) {
  const std::optional<Number> value = numberFromText<Number>(word);
  if (value && *value < 0) return std::nullopt;
  return value;
}

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// Event lines start with one of these words; the settings come before the first.
bool isEventWord(std::string_view word) {
  return word == "t" || word == "k" || word == "d" || word == "end" || word == "stop";
}

bool isDigestWord(std::string_view word) {
  if (word.empty() || word.size() > 64) return false;
  return std::all_of(word.begin(), word.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isBuildWord(std::string_view word) {
  return !word.empty() && word.size() <= 64 &&
         std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 127; });
}

}  // namespace

struct RecordingReader::State {
  std::string fileName;
  int sceneCount = 0;
  Recording recording;
  int lineNumber = 0;
  bool headerDone = false;
  bool clockSeen = false;
  bool ended = false;
  // `clock` and `step` are the sums of the differences read so far; events are stamped from them.
  std::int64_t clock = 0;
  std::uint64_t step = 0;

  [[noreturn]] void fail(int line, const std::string& what) const {
    throw ReplayError(fileName + ":" + std::to_string(line) + ": " + what);
  }

  void setting(const std::vector<std::string_view>& words) {
    if (words.size() != 2) fail(lineNumber, "a setting is a name and one value");
    RecordingHeader& header = recording.header;
    if (words[0] == "clock") {
      const auto seconds = wholeOf<int>(words[1]);
      if (!seconds || *seconds >= kSecondsPerDay) fail(lineNumber, "bad clock");
      header.startSecondsOfDay = *seconds;
      clockSeen = true;
    } else if (words[0] == "scene") {
      if (words[1] != "any") {
        const auto scene = wholeOf<int>(words[1]);
        if (!scene || *scene < 1 || *scene > sceneCount) fail(lineNumber, "bad scene");
        header.scene = *scene;
      }
    } else if (words[0] == "sound") {
      if (words[1] != "on" && words[1] != "off") fail(lineNumber, "sound is on or off");
      header.muted = words[1] == "off";
    } else if (words[0] == "version") {
      if (!isBuildWord(words[1])) fail(lineNumber, "bad version");
      header.version = words[1];
    } else if (words[0] == "rules") {
      if (!isDigestWord(words[1])) fail(lineNumber, "bad rules digest");
      header.rules = words[1];
    } else {
      fail(lineNumber, "unknown setting '" + std::string(words[0]) + "'");
    }
  }

  // Runs at the first event, or at the end of a recording without events; later calls do nothing.
  // The build is compared here and not in setting, because version and rules come on separate
  // lines, in either order.
  void finishHeader(int line) {
    if (headerDone) return;
    if (!clockSeen) fail(line, "no clock setting before the events");
    if (isOtherBuild(recording.header)) fail(line, otherBuildMessage(recording.header));
    headerDone = true;
  }

  void add(std::string_view line) {
    ++lineNumber;
    if (line.ends_with('\r')) line.remove_suffix(1);  // saved by an editor on Windows
    if (lineNumber == 1) {
      const auto words = wordsOf(line);
      const auto format = words.size() == 2 && words[0] == kRecordingFirstWord
                              ? wholeOf<int>(words[1])
                              : std::nullopt;
      // The line is rebuilt from the parsed number and compared whole, so doubled or trailing
      // spaces are refused even though the words parse.
      if (!format || *format < 1 || *format > kRecordingFormat ||
          line != std::string(kRecordingFirstWord) + " " + std::to_string(*format)) {
        fail(1, "not a recording of this version (its first line must be \"" +
                    std::string(kRecordingFirstWord) + " " + std::to_string(kRecordingFormat) +
                    "\")");
      }
      recording.header.format = *format;
      return;
    }
    const auto words = wordsOf(line);
    if (!headerDone) {
      if (words.empty()) fail(lineNumber, "empty line");
      // The first event word closes the settings, and the same line then goes on to be parsed as
      // an event. A setting after that point is refused as a bad event.
      if (!isEventWord(words[0])) return setting(words);
      finishHeader(lineNumber);
    }
    if (ended) fail(lineNumber, "a line after the end");
    RecordedEvent event = parseEvent(words);
    // Compared by subtraction, because adding a huge count to the step first could wrap around and
    // pass the test.
    if (event.steps > kLatestStep - step) fail(lineNumber, "bad step count");
    step += event.steps;
    event.step = step;
    ended = event.kind == RecordedEvent::Kind::End || event.kind == RecordedEvent::Kind::Stop;
    recording.events.push_back(std::move(event));
  }

  // "k 2 15 a b" means two steps after the last line, 15 ticks later, keys a and b. This moves
  // `clock` itself but leaves `step` to add, so it must run exactly once per line.
  RecordedEvent parseEvent(const std::vector<std::string_view>& words) {
    RecordedEvent event;
    event.lineNumber = lineNumber;
    if (words.size() < 3) fail(lineNumber, "an event is a kind, a step count and a value");
    const auto steps = wholeOf<std::uint64_t>(words[1]);
    if (!steps) fail(lineNumber, "bad step count");
    event.steps = *steps;
    if (words[0] == "end" || words[0] == "stop") {
      const auto status = wholeOf<int>(words[2]);
      if (words.size() != 3 || !status || *status > 255) fail(lineNumber, "bad exit status");
      event.kind = words[0] == "end" ? RecordedEvent::Kind::End : RecordedEvent::Kind::Stop;
      event.status = *status;
      return event;
    }
    if (words[0] == "d") {
      if (words.size() != 3 || !isDigestWord(words[2])) fail(lineNumber, "bad state digest");
      event.kind = RecordedEvent::Kind::Digest;
      event.digest = words[2];
      event.clock = clock;
      return event;
    }
    const auto advance = wholeOf<std::int64_t>(words[2]);
    if (!advance || *advance > kLatestClock - clock) fail(lineNumber, "bad clock advance");
    clock += *advance;
    event.clock = clock;
    if (words[0] == "t") {
      if (words.size() != 3) fail(lineNumber, "a clock line has no keys");
      event.kind = RecordedEvent::Kind::Clock;
      return event;
    }
    if (words[0] != "k") fail(lineNumber, "unknown event '" + std::string(words[0]) + "'");
    // Kind, step count and advance take three words, so a full line of 64 keys has 67.
    if (words.size() == 3 || words.size() - 3 > kMostKeysPerRead) {
      fail(lineNumber, "a key line names 1 to 64 keys");
    }
    event.kind = RecordedEvent::Kind::Keys;
    for (std::size_t i = 3; i < words.size(); ++i) {
      const auto key = keyOfWord(words[i]);
      if (!key) fail(lineNumber, "bad key '" + std::string(words[i]) + "'");
      event.keys.push_back(*key);
    }
    return event;
  }
};

RecordingReader::RecordingReader(std::string fileName, int sceneCount)
    : state_(std::make_unique<State>()) {
  state_->fileName = std::move(fileName);
  state_->sceneCount = sceneCount;
}
// Defined here, after State, because destroying the unique_ptr needs the complete type.
RecordingReader::~RecordingReader() = default;
void RecordingReader::add(std::string_view line) { state_->add(line); }
bool RecordingReader::headerDone() const { return state_->headerDone; }
// Without events, an error names the line after the last one, where the missing setting could
// still have stood.
void RecordingReader::finishHeader() {
  if (state_->lineNumber == 0) state_->fail(1, "not a recording (it is empty)");
  state_->finishHeader(state_->lineNumber + 1);
}
bool RecordingReader::ended() const { return state_->ended; }
Recording& RecordingReader::recording() {
  state_->recording.lineAfterLast = state_->lineNumber + 1;
  return state_->recording;
}

const BuildIdentity& thisBuild() {
  static const BuildIdentity build{ZEVA_VERSION, std::string(kRulesVersion)};
  return build;
}

bool isOtherBuild(const RecordingHeader& header) {
  // A recording of an older version names no build: its first line vouches for it.
  if (header.version.empty() && header.rules.empty()) return false;
  // Both must match: the same version with other rules is another build.
  return header.version != thisBuild().version || header.rules != thisBuild().rules;
}

std::string otherBuildMessage(const RecordingHeader& header) {
  const auto named = [](const std::string& version, const std::string& rules) {
    return "zeva " + (version.empty() ? std::string("?") : version) + " (rules " +
           (rules.empty() ? std::string("?") : rules) + ")";
  };
  return "made by " + named(header.version, header.rules) + ", this is " +
         named(thisBuild().version, thisBuild().rules) + ": another build cannot replay it";
}

// Keeps a key to one word on its line: a space becomes %20, a percent sign %25, and character 0
// with scan code H becomes %00H. The unsigned byte keeps both table indexes within 0 to 15 for
// characters above 127.
std::string keyWord(const std::string& key) {
  std::string word;
  for (const char character : key) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte > ' ' && byte < 127 && byte != '%') {
      word += character;
    } else {
      word += '%';
      word += kHexDigits[byte >> 4];
      word += kHexDigits[byte & 15];
    }
  }
  return word;
}

std::optional<std::string> keyOfWord(std::string_view word) {
  std::string key;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const auto byte = static_cast<unsigned char>(word[i]);
    if (byte == '%') {
      // Two digits must follow the sign. In "%0D" i + 2 is 2, below the size of 3, and the digits
      // give 0 * 16 + 13 = 13; in "%0" the size is 2 and the word is refused.
      if (i + 2 >= word.size()) return std::nullopt;
      const int high = hexValue(word[i + 1]);
      const int low = hexValue(word[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      key += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (byte > ' ' && byte < 127) {
      key += word[i];
    } else {
      return std::nullopt;
    }
  }
  // A key is one character, or character 0 and a scan code.
  if (key.empty() || key.size() > 2 || (key.size() == 2 && key[0] != '\0')) return std::nullopt;
  return key;
}

// Rounds up so that the reading after a wait is not earlier than the time waited for: 7.2 ticks
// become 8, an exact 7 stays 7.
std::int64_t ticksAtOrAfter(double units) {
  return static_cast<std::int64_t>(std::ceil(units * kRecordedTicksPerUnit));
}

// After a reading of 100 ticks, a wait until tick 130 gives 130; a wait until tick 90, or none,
// gives 100, so the clock never runs back. RecordingBackend writes a line whenever its real
// reading differs from this, so a change here also changes which readings are left out.
std::int64_t derivedReading(std::int64_t lastTicks, std::optional<double> waitedUntil) {
  return waitedUntil ? std::max(lastTicks, ticksAtOrAfter(*waitedUntil)) : lastTicks;
}

bool isEventLine(std::string_view line) { return isEventWord(line.substr(0, line.find(' '))); }

// Every line, the last included, must end in a newline: RecordingBackend cuts this text at
// newlines, and without the last one its loop would start again from the front.
std::string headerText(const RecordingHeader& header) {
  std::string text = std::string(kRecordingFirstWord) + " " + std::to_string(header.format);
  text += "\nclock " + std::to_string(static_cast<long>(header.startSecondsOfDay));
  text += "\nscene " + (header.scene ? std::to_string(*header.scene) : std::string("any"));
  text += header.muted ? "\nsound off\n" : "\nsound on\n";
  if (!header.version.empty()) text += "version " + header.version + "\n";
  if (!header.rules.empty()) text += "rules " + header.rules + "\n";
  return text;
}

// The clock is written as its advance over previousClock: from 100 to 115 gives 15. The newline
// belongs to the result, and RecordingBackend::emit cuts off exactly that one character for the
// stream.
std::string eventLine(const RecordedEvent& event, std::int64_t previousClock) {
  const std::string steps = std::to_string(event.steps);
  switch (event.kind) {
    case RecordedEvent::Kind::End:
      return "end " + steps + " " + std::to_string(event.status) + "\n";
    case RecordedEvent::Kind::Stop:
      return "stop " + steps + " " + std::to_string(event.status) + "\n";
    case RecordedEvent::Kind::Digest:
      return "d " + steps + " " + event.digest + "\n";
    case RecordedEvent::Kind::Clock:
      return "t " + steps + " " + std::to_string(event.clock - previousClock) + "\n";
    case RecordedEvent::Kind::Keys: {
      std::string line = "k " + steps + " " + std::to_string(event.clock - previousClock);
      for (const std::string& key : event.keys) line += " " + keyWord(key);
      return line + "\n";
    }
  }
  return {};
}

Recording parseRecording(std::string_view text, const std::string& fileName, int sceneCount) {
  RecordingReader reader(fileName, sceneCount);
  std::size_t at = 0;
  bool any = false;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;  // cut while being written
    reader.add(text.substr(at, end - at));
    any = true;
    at = end + 1;
  }
  if (!any) reader.add("");  // names line 1 as not a recording
  // Checks the settings of a text that has no events; once an event was read, this has already
  // been done.
  reader.finishHeader();
  return std::move(reader.recording());
}

Recording readRecordingFile(const std::string& fileName, int sceneCount) {
  // A device or a pipe could go on for ever; a recording is a file of its own.
  std::error_code error;
  // With the error code a missing file does not throw the filesystem's own exception; it counts as
  // not regular and ends in ReplayError.
  if (!std::filesystem::is_regular_file(fileName, error)) {
    throw ReplayError("cannot read the recording " + fileName + ": not a file");
  }
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw ReplayError("cannot read the recording " + fileName);
  std::stringstream contents;
  contents << in.rdbuf();
  return parseRecording(contents.str(), fileName, sceneCount);
}

}  // namespace zeva
