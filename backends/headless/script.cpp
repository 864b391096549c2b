// Key scripts for the headless runner, one command a line:
//   key NAME [COUNT]    press a key, COUNT times (one copy at each wait)
//   type TEXT           type the rest of the line after one blank, a character per wait
//   burst NAME NAME ... press all these keys at once
//   after UNITS         the next line (a key line) is pressed UNITS after the line before
//   wait UNITS          let the clock run on
//   shot FILE, state FILE   write a screenshot or the game state
// A '#' at the start of a line, or after a blank on any line but `type`, starts a
// comment; a `type` line types every '#' after its first blank (so `type #` presses #).
#include "backends/headless/script.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "machine/codepage.h"
#include "machine/key_names.h"
#include "text/number_from_text.h"

namespace zeva {

namespace {

constexpr int kMostCopies = 10000;
// About twenty days of virtual time a line: enough for any test, and the clock stays
// finite and exact to the unit over any script that fits in memory.
constexpr double kMostUnits = 1e9;
constexpr std::size_t kLongestLine = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A command is one tag byte, then its parts. The tag holds the kind and what follows:
//   Key:   [units of its after] key (1 byte, or 2 when the first is 0) [count]
//   Type, Burst, Shot, State: length, bytes
//   Wait:  units
// Counts and lengths are unsigned LEB128; units are LEB128 when whole, else a double.
constexpr unsigned char kKindBits = 0x07;
constexpr unsigned char kHasCount = 0x08;
constexpr unsigned char kHasAfter = 0x10;
constexpr unsigned char kWholeUnits = 0x20;

void appendNumber(std::string& bytes, std::uint64_t value) {
  do {
    const auto low = static_cast<unsigned char>(value & 0x7F);
    value >>= 7;
    bytes += static_cast<char>(value != 0 ? (low | 0x80) : low);
  } while (value != 0);
}

std::uint64_t readNumber(std::string_view bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

bool isWhole(double units) { return units == std::floor(units); }

void appendUnits(std::string& bytes, double units) {
  if (isWhole(units)) {
    appendNumber(bytes, static_cast<std::uint64_t>(units));
  } else {
    char raw[sizeof units];
    std::memcpy(raw, &units, sizeof units);
    bytes.append(raw, sizeof raw);
  }
}

double readUnits(std::string_view bytes, std::size_t& at, unsigned char tag) {
  if ((tag & kWholeUnits) != 0) return static_cast<double>(readNumber(bytes, at));
  double units = 0;
  std::memcpy(&units, bytes.data() + at, sizeof units);
  at += sizeof units;
  return units;
}

// The key starting at `at` of keys written one after another.
std::size_t keyLength(std::string_view keys, std::size_t at) {
  return keys[at] == '\0' && at + 1 < keys.size() ? 2 : 1;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> result;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto start = text.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const auto end = std::min(text.find_first_of(" \t", start), text.size());
    result.emplace_back(text.substr(start, end - start));
    at = end;
  }
  return result;
}

// Cuts a comment: a '#' at the start of the text or after a blank.
std::string_view withoutComment(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '#' && (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t')) {
      return text.substr(0, at);
    }
  }
  return text;
}

// One line without its line feed, cut one byte past kLongestLine so that a file
// without line feeds (a device, a binary) is not read into memory whole. False at the
// end of the input.
bool readLine(std::istream& in, std::string& text) {
  text.clear();
  char character = 0;
  bool any = false;
  while (in.get(character)) {
    any = true;
    if (character == '\n') return true;
    text += character;
    if (text.size() > kLongestLine) return true;
  }
  return any;
}

}  // namespace

// Writes the commands of a script; the parser is its one user.
class ScriptBuilder {
 public:
  void reserve(std::size_t bytes) { script_.bytes_.reserve(bytes); }

  void addKey(std::string_view key, int count, std::optional<double> after) {
    auto& bytes = script_.bytes_;
    unsigned char tag = static_cast<unsigned char>(Script::Kind::Key);
    if (count != 1) tag |= kHasCount;
    if (after) tag |= kHasAfter | (isWhole(*after) ? kWholeUnits : 0);
    bytes += static_cast<char>(tag);
    if (after) appendUnits(bytes, *after);
    bytes += key;
    if (count != 1) appendNumber(bytes, static_cast<std::uint64_t>(count));
  }

  void addText(Script::Kind kind, std::string_view text) {
    script_.bytes_ += static_cast<char>(kind);
    appendNumber(script_.bytes_, text.size());
    script_.bytes_ += text;
  }

  void addWait(double units) {
    script_.bytes_ += static_cast<char>(static_cast<unsigned char>(Script::Kind::Wait) |
                                        (isWhole(units) ? kWholeUnits : 0));
    appendUnits(script_.bytes_, units);
  }

  Script take() { return std::move(script_); }

 private:
  Script script_;
};

Script::Command Script::commandAt(std::size_t position) const {
  const std::string_view bytes = bytes_;
  std::size_t at = position;
  const auto tag = static_cast<unsigned char>(bytes[at++]);
  Command command;
  command.kind = static_cast<Kind>(tag & kKindBits);
  switch (command.kind) {
    case Kind::Key: {
      if ((tag & kHasAfter) != 0) command.after = readUnits(bytes, at, tag);
      const std::size_t length = keyLength(bytes, at);
      command.text = bytes.substr(at, length);
      at += length;
      if ((tag & kHasCount) != 0) command.count = readNumber(bytes, at);
      break;
    }
    case Kind::Wait:
      command.units = readUnits(bytes, at, tag);
      break;
    case Kind::Type:
    case Kind::Burst:
    case Kind::Shot:
    case Kind::State: {
      const auto length = static_cast<std::size_t>(readNumber(bytes, at));
      command.text = bytes.substr(at, length);
      at += length;
      break;
    }
  }
  command.next = at;
  return command;
}

std::size_t Script::Command::presses() const {
  return kind == Kind::Key ? count : kind == Kind::Type ? text.size() : 1;
}

std::string_view Script::Command::keyOfPress(std::size_t press) const {
  return kind == Kind::Type ? text.substr(press, 1) : text;
}

std::vector<std::string_view> Script::Command::burstKeys() const {
  std::vector<std::string_view> keys;
  for (std::size_t at = 0; at < text.size(); at += keyLength(text, at)) {
    keys.push_back(text.substr(at, keyLength(text, at)));
  }
  return keys;
}

namespace {

// An `after` line, kept until the key line it delays.
struct PendingAfter {
  double units;
  std::size_t lineNumber;
};

void requireKeyAfter(const std::optional<PendingAfter>& after, std::string_view command,
                     const std::string& fileName);

class LineParser {
 public:
  LineParser(const std::string& fileName, std::size_t lineNumber)
      : fileName_(fileName), lineNumber_(lineNumber) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw ScriptError(fileName_ + ":" + std::to_string(lineNumber_) + ": " + what);
  }

  std::string key(const std::string& name) const {
    auto key = keyFromName(name);
    if (!key) fail("unknown key '" + name + "'");
    return *key;
  }

  int count(const std::string& text) const {
    const std::optional<int> value = numberFromText<int>(text);
    if (!value || *value < 1 || *value > kMostCopies) {
      fail("bad count '" + text + "' (1 to " + std::to_string(kMostCopies) + ")");
    }
    return *value;
  }

  double units(const std::string& text) const {
    const std::optional<double> value = numberFromText<double>(text);
    if (!value || !(*value >= 0) || !(*value <= kMostUnits)) {
      fail("bad units '" + text + "' (0 to " + std::to_string(static_cast<long>(kMostUnits)) + ")");
    }
    return *value;
  }

  // Adds the command of one line. An `after` waits in `after` for its key line.
  void parse(std::string_view text, ScriptBuilder& script,
             std::optional<PendingAfter>& after) const {
    const auto command = words(text.substr(0, std::min(text.find_first_of(" \t"), text.size())));
    const std::string name = command.empty() ? std::string() : command[0];
    requireKeyAfter(after, name, fileName_);
    if (name == "type") {
      const auto blank = text.find_first_of(" \t");
      const std::string typed =
          blank == std::string_view::npos ? std::string() : toCodePage437(text.substr(blank + 1));
      if (typed.empty()) fail("type needs the text to type");
      script.addText(Script::Kind::Type, typed);
      return;
    }
    const auto args = words(withoutComment(text));
    const std::size_t given = args.size() - 1;
    if (name == "key") {
      if (given < 1 || given > 2) fail("key wants a key name and an optional count");
      const std::string pressed = key(args[1]);
      const int copies = given == 2 ? count(args[2]) : 1;
      script.addKey(pressed, copies, after ? std::optional(after->units) : std::nullopt);
      after.reset();
    } else if (name == "burst") {
      if (given < 1) fail("burst wants one or more key names");
      std::string keys;
      for (std::size_t i = 1; i < args.size(); ++i) keys += key(args[i]);
      script.addText(Script::Kind::Burst, keys);
    } else if (name == "after") {
      if (given != 1) fail(name + " wants a number of units");
      after = PendingAfter{units(args[1]), lineNumber_};
    } else if (name == "wait") {
      if (given != 1) fail(name + " wants a number of units");
      script.addWait(units(args[1]));
    } else if (name == "shot" || name == "state") {
      if (given != 1) fail(name + " wants one file name");
      script.addText(name == "shot" ? Script::Kind::Shot : Script::Kind::State, args[1]);
    } else {
      fail("unknown command '" + name + "'");
    }
  }

 private:
  const std::string& fileName_;
  std::size_t lineNumber_;
};

// An `after` times the key line that follows it: any other line, or the end of the
// script, is the after's fault.
void requireKeyAfter(const std::optional<PendingAfter>& after, std::string_view command,
                     const std::string& fileName) {
  if (after && command != "key") {
    LineParser(fileName, after->lineNumber).fail("after must be followed by a key line");
  }
}

Script parse(std::istream& in, const std::string& fileName, std::size_t expectedBytes) {
  ScriptBuilder script;
  // Known from the file's size, the room is taken once instead of grown by copies.
  script.reserve(expectedBytes);
  std::string text;
  std::optional<PendingAfter> after;
  for (std::size_t lineNumber = 1; readLine(in, text); ++lineNumber) {
    const LineParser line(fileName, lineNumber);
    if (text.size() > kLongestLine) {
      line.fail("line longer than " + std::to_string(kLongestLine) + " bytes");
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Some editors start a UTF-8 file with an invisible byte-order mark.
    if (lineNumber == 1 && text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '#') continue;
    line.parse(std::string_view(text).substr(start), script, after);
  }
  requireKeyAfter(after, "", fileName);
  return script.take();
}

}  // namespace

Script parseScript(std::istream& in, const std::string& fileName) { return parse(in, fileName, 0); }

Script readScriptFile(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) throw ScriptError(fileName + ": cannot read the script");
  std::error_code error;
  const auto fileBytes = std::filesystem::file_size(fileName, error);
  constexpr std::uintmax_t kMostReserved = std::uintmax_t{1} << 30;
  // Every command takes no more bytes than its line, a non-whole wait aside.
  const std::size_t expected =
      error ? 0 : static_cast<std::size_t>(std::min(fileBytes + fileBytes / 8 + 64, kMostReserved));
  auto script = parse(in, fileName, expected);
  if (in.bad()) throw ScriptError(fileName + ": cannot read the script");
  return script;
}

}  // namespace zeva
