/*
 * Finds the window module's entry point once, on first use, and wraps the backend it returns in a
 * unique_ptr.
 */
#include "app/native/window_loader.h"

#include "app/native/module_loader.h"
#include "backends/sdl/window_module.h"

namespace zeva {

std::unique_ptr<Backend> openWindow(const SdlOptions& options) {
  static const auto open = reinterpret_cast<OpenWindow>(
      moduleEntry(ZEVA_WINDOW_MODULE_FILE, kOpenWindowEntry, "cannot open the window", "window"));
  return std::unique_ptr<Backend>(open(options));
}

}  // namespace zeva
