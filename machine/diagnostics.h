#pragma once

#include <functional>
#include <string>

namespace zeva {

// Where a back end or a stage tells the person of something that went wrong beside the
// game (no sound, no picture): one line, without the program's name. The run hands one
// to each back end it builds and writes every line through its own error stream, as it
// writes its own errors; an empty one tells nobody.
using Diagnostics = std::function<void(const std::string& line)>;

}  // namespace zeva
