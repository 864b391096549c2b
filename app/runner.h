#pragma once

#include <ostream>

#include "app/options.h"

namespace zeva {

inline constexpr int kExitIllegalFunctionCall = 1;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadInput = 2;  // an option, a script or an output file

// Builds the back end, the machine and the game the options ask for, runs the game
// and returns the exit status: 0 at a normal end, 1 after "Illegal function call",
// 2 for a script or an output file that cannot be used. Messages go to `errors`.
int runProgram(const Options& options, std::ostream& errors);

// Prints one line "zeva: message" (control characters made visible) to `errors`.
void reportError(std::ostream& errors, const std::string& message);

}  // namespace zeva
