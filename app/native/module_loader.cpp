#include "app/native/module_loader.h"

#include <dlfcn.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace zeva {

namespace {

namespace fs = std::filesystem;

// Where a module may be: beside the program (a build), then where it is installed,
// relative to the program so that any prefix works.
std::vector<fs::path> moduleCandidates(const std::string& file) {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  const fs::path folder = error ? fs::path(".") : program.parent_path();
  return {folder / file, (folder / ZEVA_MODULE_FROM_PROGRAM / file).lexically_normal()};
}

}  // namespace

void* moduleEntry(const std::string& file, const char* entry, const std::string& failure,
                  const std::string& module) {
  const std::vector<fs::path> candidates = moduleCandidates(file);
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!fs::exists(candidate, error)) continue;
    // Kept loaded to the end: the libraries under it run threads of their own.
    void* opened = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened == nullptr) throw std::runtime_error(failure + ": " + dlerror());
    void* found = dlsym(opened, entry);
    if (found == nullptr) {
      throw std::runtime_error(failure + ": " + candidate.string() + " is not the " + module +
                               " module of this program");
    }
    return found;
  }
  throw std::runtime_error(failure + ": its module " + candidates.back().string() + " is missing");
}

}  // namespace zeva
