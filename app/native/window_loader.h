#pragma once

#include <memory>

#include "backends/sdl/sdl_backend.h"

namespace zeva {

// Opens the window through its module (zeva-window.so), loaded here on first use: next
// to the program in a build, else in the program's library folder where it is installed.
// Throws std::runtime_error with one line when the module is missing or the display
// cannot be opened.
std::unique_ptr<Backend> openWindow(const SdlOptions& options);

}  // namespace zeva
