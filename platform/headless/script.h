#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

// One line of a key script for the headless runner.
struct ScriptLine {
  enum class Kind { Key, Type, Burst, After, Wait, Shot, State };
  Kind kind = Kind::Key;
  std::vector<std::string> keys;  // Key: the one key; Type/Burst: one per key
  int count = 1;                  // Key: how many times it is pressed
  double units = 0;               // After, Wait
  std::string path;               // Shot, State
  int lineNumber = 0;

  // A Key line presses its key `count` times, one at each wait; a Type line its keys in
  // turn. A count stays a number, so a short script cannot ask for gigabytes of copies.
  std::size_t presses() const {
    return kind == Kind::Key ? static_cast<std::size_t>(count) : keys.size();
  }
  const std::string& keyOfPress(std::size_t press) const {
    return kind == Kind::Key ? keys.front() : keys[press];
  }
};

// A script that cannot be read; the message names the file and the line.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<ScriptLine> parseScript(std::istream& in, const std::string& fileName);
std::vector<ScriptLine> readScriptFile(const std::string& fileName);

// Key names as scripts and traces write them: one printable character, or enter, esc,
// space, backspace, tab, up, down, left, right, insert, delete, home, end, pageup,
// pagedown, f1 .. f10.
std::optional<std::string> keyFromName(std::string_view name);
std::string nameOfKey(const std::string& key);

}  // namespace zeva
