#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zeva {

// A command line read one option at a time, the same way for every program: a value
// follows its option as the next argument ("--scene 3") or after an equals sign
// ("--scene=3"). The programs word their own refusals.
class OptionReader {
 public:
  explicit OptionReader(std::span<const std::string> arguments) : arguments_(arguments) {}

  // Moves to the next argument; false after the last.
  bool next();
  // The current option's argument as given, and its flag: the part before any equals sign.
  const std::string& argument() const { return arguments_[at_]; }
  std::string_view flag() const { return std::string_view(argument()).substr(0, equals()); }
  bool hasAttachedValue() const { return equals() != std::string::npos; }
  // Whether a value is there to take: attached, or a next argument that is no option.
  bool valueFollows() const;
  // The value: the attached one, else the next argument (taken). Nothing at the end.
  std::optional<std::string> takeValue();

 private:
  std::size_t equals() const { return argument().find('='); }

  std::span<const std::string> arguments_;
  std::size_t at_ = 0;    // the current option's argument
  std::size_t next_ = 0;  // the argument after it and its value
};

}  // namespace zeva
