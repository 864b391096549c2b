#pragma once

#include "backends/sdl/sdl_backend.h"

namespace zeva {

// The window back end as a module of its own, loaded on first use, so that a run
// without a window maps no display or audio library. Its one entry point opens the
// window and hands it over (delete it as a Backend); it throws std::runtime_error
// when the display cannot be opened.
using OpenWindow = Backend* (*)(const SdlOptions& options);
inline constexpr const char* kOpenWindowEntry = "zeva_open_window";

}  // namespace zeva
