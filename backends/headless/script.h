#pragma once

#include <cstddef>
#include <istream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/errors.h"

namespace zeva {

// A key script for the headless runner, held compactly: each command is a few bytes
// (a key line a key and a count, a type line its characters), so a script takes no
// more room than its file. Only the parser writes one, so every script that exists is
// well formed: an `after` line is kept with the key line it delays.
class Script {
 public:
  enum class Kind : unsigned char { Key, Type, Burst, Wait, Shot, State };

  struct Command {
    Kind kind = Kind::Key;
    // Key: the key; Type: the characters typed; Burst: the keys one after another;
    // Shot, State: the file name.
    std::string_view text;
    std::size_t count = 1;        // Key: how many times it is pressed
    double units = 0;             // Wait
    std::optional<double> after;  // Key: pressed this long after the line before
    std::size_t next = 0;         // where the following command starts

    // A Key command presses its key `count` times, a Type command its characters in
    // turn, one at each wait; a Burst presses all its keys at once.
    std::size_t presses() const;
    std::string_view keyOfPress(std::size_t press) const;
    std::vector<std::string_view> burstKeys() const;
  };

  // Reads the commands in order.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Command;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Command;

    Iterator(const Script& script, std::size_t position) : script_(&script), at_(position) {}
    Command operator*() const { return script_->commandAt(at_); }
    Iterator& operator++() {
      at_ = script_->commandAt(at_).next;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const = default;

   private:
    const Script* script_;
    std::size_t at_;
  };

  // The command that starts at `position` (0 is the first; endPosition() is past the last).
  Command commandAt(std::size_t position) const;
  std::size_t endPosition() const { return bytes_.size(); }
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  // The room the commands take, in bytes.
  std::size_t bytesHeld() const { return bytes_.size(); }

 private:
  friend class ScriptBuilder;
  std::string bytes_;
};

// A script that cannot be read; the message names the file and the line.
class ScriptError : public BadInput {
 public:
  using BadInput::BadInput;
};

Script parseScript(std::istream& in, const std::string& fileName);
Script readScriptFile(const std::string& fileName);

}  // namespace zeva
