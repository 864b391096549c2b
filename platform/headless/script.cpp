// Key scripts for the headless runner, one command a line:
//   key NAME [COUNT]    press a key, COUNT times (one copy at each wait)
//   type TEXT           type the rest of the line after one blank, a character per wait
//   burst NAME NAME ... press all these keys at once
//   after UNITS         the next line (a key line) is pressed UNITS after the line before
//   wait UNITS          let the clock run on
//   shot FILE, state FILE   write a screenshot or the game state
// A '#' at the start of a line, or after a blank on any line but `type`, starts a
// comment; a `type` line types every '#' after its first blank (so `type #` presses #).
#include "platform/headless/script.h"

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/codepage.h"
#include "platform/keyboard.h"

namespace zeva {

namespace {

constexpr int kMostCopies = 10000;
// About twenty days of virtual time a line: enough for any test, and the clock stays
// finite and exact to the unit over any script that fits in memory.
constexpr double kMostUnits = 1e9;
constexpr std::size_t kLongestLine = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct NamedKey {
  std::string_view name;
  std::string key;
};

const std::array<NamedKey, 25>& namedKeys() {
  static const std::array<NamedKey, 25> table = {{
      {"enter", std::string(1, keys::kEnter)},
      {"esc", std::string(1, keys::kEscape)},
      {"space", " "},
      {"backspace", std::string(1, keys::kBackspace)},
      {"tab", std::string(1, keys::kTab)},
      {"up", keys::extended(keys::kUp)},
      {"down", keys::extended(keys::kDown)},
      {"left", keys::extended(keys::kLeft)},
      {"right", keys::extended(keys::kRight)},
      {"insert", keys::extended(keys::kInsert)},
      {"delete", keys::extended(keys::kDelete)},
      {"home", keys::extended(keys::kHome)},
      {"end", keys::extended(keys::kEnd)},
      {"pageup", keys::extended(keys::kPageUp)},
      {"pagedown", keys::extended(keys::kPageDown)},
      {"f1", keys::extended(keys::kF1)},
      {"f2", keys::extended(keys::kF1 + 1)},
      {"f3", keys::extended(keys::kF1 + 2)},
      {"f4", keys::extended(keys::kF1 + 3)},
      {"f5", keys::extended(keys::kF1 + 4)},
      {"f6", keys::extended(keys::kF1 + 5)},
      {"f7", keys::extended(keys::kF1 + 6)},
      {"f8", keys::extended(keys::kF1 + 7)},
      {"f9", keys::extended(keys::kF1 + 8)},
      {"f10", keys::extended(keys::kF1 + 9)},
  }};
  return table;
}

// A single code page 437 character that prints as itself in a script.
bool isPrintableByte(const std::string& key) {
  if (key.size() != 1) return false;
  const auto code = static_cast<unsigned char>(key[0]);
  return code > ' ' && code != 127;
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

class LineParser {
 public:
  LineParser(const std::string& fileName, int lineNumber)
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
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kMostCopies) {
      fail("bad count '" + text + "' (1 to " + std::to_string(kMostCopies) + ")");
    }
    return value;
  }

  double units(const std::string& text) const {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0) ||
        !(value <= kMostUnits)) {
      fail("bad units '" + text + "' (0 to " + std::to_string(static_cast<long>(kMostUnits)) + ")");
    }
    return value;
  }

  ScriptLine parse(std::string_view text) const {
    ScriptLine line;
    line.lineNumber = lineNumber_;
    const auto command = words(text.substr(0, std::min(text.find_first_of(" \t"), text.size())));
    const std::string name = command.empty() ? std::string() : command[0];
    if (name == "type") {
      const auto blank = text.find_first_of(" \t");
      const std::string typed =
          blank == std::string_view::npos ? std::string() : toCodePage437(text.substr(blank + 1));
      if (typed.empty()) fail("type needs the text to type");
      line.kind = ScriptLine::Kind::Type;
      for (const char c : typed) line.keys.emplace_back(1, c);
      return line;
    }
    const auto args = words(withoutComment(text));
    const std::size_t given = args.size() - 1;
    if (name == "key") {
      if (given < 1 || given > 2) fail("key wants a key name and an optional count");
      line.kind = ScriptLine::Kind::Key;
      line.keys.push_back(key(args[1]));
      line.count = given == 2 ? count(args[2]) : 1;
    } else if (name == "burst") {
      if (given < 1) fail("burst wants one or more key names");
      line.kind = ScriptLine::Kind::Burst;
      for (std::size_t i = 1; i < args.size(); ++i) line.keys.push_back(key(args[i]));
    } else if (name == "after" || name == "wait") {
      if (given != 1) fail(name + " wants a number of units");
      line.kind = name == "after" ? ScriptLine::Kind::After : ScriptLine::Kind::Wait;
      line.units = units(args[1]);
    } else if (name == "shot" || name == "state") {
      if (given != 1) fail(name + " wants one file name");
      line.kind = name == "shot" ? ScriptLine::Kind::Shot : ScriptLine::Kind::State;
      line.path = args[1];
    } else {
      fail("unknown command '" + name + "'");
    }
    return line;
  }

 private:
  const std::string& fileName_;
  int lineNumber_;
};

}  // namespace

std::vector<ScriptLine> parseScript(std::istream& in, const std::string& fileName) {
  std::vector<ScriptLine> script;
  std::string text;
  for (int lineNumber = 1; readLine(in, text); ++lineNumber) {
    if (text.size() > kLongestLine) {
      LineParser(fileName, lineNumber)
          .fail("line longer than " + std::to_string(kLongestLine) + " bytes");
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Some editors start a UTF-8 file with an invisible byte-order mark.
    if (lineNumber == 1 && text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '#') continue;
    script.push_back(LineParser(fileName, lineNumber).parse(std::string_view(text).substr(start)));
  }
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i].kind != ScriptLine::Kind::After) continue;
    if (i + 1 == script.size() || script[i + 1].kind != ScriptLine::Kind::Key) {
      LineParser(fileName, script[i].lineNumber).fail("after must be followed by a key line");
    }
  }
  return script;
}

std::vector<ScriptLine> readScriptFile(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) throw ScriptError(fileName + ": cannot read the script");
  auto script = parseScript(in, fileName);
  if (in.bad()) throw ScriptError(fileName + ": cannot read the script");
  return script;
}

std::optional<std::string> keyFromName(std::string_view name) {
  for (const auto& named : namedKeys()) {
    if (named.name == name) return named.key;
  }
  // Written in UTF-8; taken only when it is one code page 437 character.
  std::string key = toCodePage437(name);
  if (key.empty() || !isPrintableByte(key) || fromCodePage437(key) != name) return std::nullopt;
  return key;
}

std::string nameOfKey(const std::string& key) {
  for (const auto& named : namedKeys()) {
    if (named.key == key) return std::string(named.name);
  }
  if (!key.empty() && isPrintableByte(key)) return fromCodePage437(key);
  // Keys no script can name, as their codes.
  std::string name = "code";
  for (const char c : key) {
    name += '-';
    name += std::to_string(static_cast<unsigned char>(c));
  }
  return name;
}

}  // namespace zeva
