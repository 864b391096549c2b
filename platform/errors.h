#pragma once

#include <stdexcept>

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

}  // namespace zeva
