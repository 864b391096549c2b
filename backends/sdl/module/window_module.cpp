// The entry point of the window module (zeva-window.so); see window_module.h.
#include "backends/sdl/window_module.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) zeva::Backend* zeva_open_window(
    const zeva::SdlOptions& options) {
  return new zeva::SdlBackend(options);
}

static_assert(std::is_same_v<decltype(&zeva_open_window), zeva::OpenWindow>);
