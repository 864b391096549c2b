#include "app/native/window_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "backends/sdl/window_module.h"

namespace zeva {

namespace {

namespace fs = std::filesystem;

// Where the module may be: beside the program (a build), then where it is installed,
// relative to the program so that any prefix works.
std::vector<fs::path> moduleCandidates() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  const fs::path folder = error ? fs::path(".") : program.parent_path();
  return {folder / ZEVA_WINDOW_MODULE_FILE,
          (folder / ZEVA_WINDOW_MODULE_FROM_PROGRAM / ZEVA_WINDOW_MODULE_FILE).lexically_normal()};
}

OpenWindow loadModule() {
  const std::vector<fs::path> candidates = moduleCandidates();
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::exists(candidate, error)) continue;
    // Kept loaded to the end: the display and audio libraries run threads of their own.
    void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
      throw std::runtime_error(std::string("cannot open the window: ") + dlerror());
    auto* entry = reinterpret_cast<OpenWindow>(dlsym(module, kOpenWindowEntry));
    if (entry == nullptr) {
      throw std::runtime_error("cannot open the window: " + candidate.string() +
                               " is not the window module of this program");
    }
    return entry;
  }
  throw std::runtime_error("cannot open the window: its module " + candidates.back().string() +
                           " is missing");
}

}  // namespace

std::unique_ptr<Backend> openWindow(const SdlOptions& options) {
  static const OpenWindow open = loadModule();
  return std::unique_ptr<Backend>(open(options));
}

}  // namespace zeva
