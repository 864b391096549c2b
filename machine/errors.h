#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zeva {

// Raised by any platform operation given an argument it cannot take.
class IllegalFunctionCall : public std::runtime_error {
 public:
  IllegalFunctionCall() : std::runtime_error("Illegal function call") {}
};

// Raised by a back end when the program must end at once with the given status:
// the window was closed, or a headless script is used up.
class ProgramEnd : public std::exception {
 public:
  explicit ProgramEnd(int status) : status_(status) {}
  int status() const { return status_; }
  const char* what() const noexcept override { return "program end"; }

 private:
  int status_;
};

// A file from outside the program that cannot be used: a key script or a recording
// that cannot be read, a file the run was asked to write that cannot be written. The
// message is one line naming the file (and the line); the program ends with status 2.
class BadInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the run was asked to write cannot be written; the message names it.
class OutputError : public BadInput {
 public:
  using BadInput::BadInput;
};

// Text from outside the program (an option, a script line) made fit for one line of a
// terminal: control characters and bytes that are not UTF-8 become "\xHH" codes, and
// past `longest` bytes the line is cut between characters and ends in "...".
inline constexpr std::size_t kLongestErrorLine = 500;
std::string printableLine(std::string_view text, std::size_t longest = kLongestErrorLine);

}  // namespace zeva
