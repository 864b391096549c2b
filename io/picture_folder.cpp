/*
 * Saves a frame as a PNG file in the user's picture folder and reports how it went. takePicture
 * calls savePicture, which gets the folder from pictureFolder and a free name from pictureFileName
 * before writing. A runtime error while writing travels back as text in the PictureResult, where
 * an empty failure means success.
 */
#include "io/picture_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "io/screenshot.h"

namespace zeva {

namespace fs = std::filesystem;

namespace {

// Counts the plain name too: the numbered ones run from -2 to -100.
constexpr int kMostSameSecondNames = 100;

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, as xdg-user-dirs writes it.
std::optional<std::string> picturesInUserDirs(const fs::path& file, const std::string& home) {
  // A missing file needs no test of its own: the first getline fails and the result is empty.
  std::ifstream in(file);
  const std::string key = "XDG_PICTURES_DIR=";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(key)) continue;
    std::string value = line.substr(key.size());
    // The length test keeps a lone quote from passing as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

bool isFolder(const fs::path& path) {
  // With an error code, a path that cannot be examined counts as no folder instead of throwing.
  std::error_code error;
  return !path.empty() && fs::is_directory(path, error);
}

}  // namespace

fs::path pictureFolder(
    const std::function<std::optional<std::string>(const std::string&)>& environment) {
  // Candidates are tried from the most explicit to the most general, and one that is not an
  // existing folder is passed over; the current folder is the last resort.
  const std::string home = environment("HOME").value_or("");
  if (const auto pictures = environment("XDG_PICTURES_DIR"); pictures && isFolder(*pictures)) {
    return *pictures;
  }
  fs::path config = environment("XDG_CONFIG_HOME").value_or("");
  if (config.empty() && !home.empty()) config = fs::path(home) / ".config";
  if (!config.empty()) {
    if (const auto pictures = picturesInUserDirs(config / "user-dirs.dirs", home);
        pictures && isFolder(*pictures)) {
      return *pictures;
    }
  }
  if (!home.empty() && isFolder(fs::path(home) / "Pictures")) return fs::path(home) / "Pictures";
  return ".";
}

fs::path pictureFileName(const fs::path& folder, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // The stamp takes 22 characters and its end mark, as in zeva-2001-02-03-040506.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "zeva-%Y-%m-%d-%H%M%S", &local);
  fs::path candidate = folder / (std::string(stamp) + ".png");
  std::error_code error;
  for (int copy = 2; copy <= kMostSameSecondNames && fs::exists(candidate, error); ++copy) {
    candidate = folder / (std::string(stamp) + "-" + std::to_string(copy) + ".png");
  }
  return candidate;
}

PictureResult savePicture(const Frame& frame) {
  const fs::path folder = pictureFolder([](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    // A variable set to nothing counts as unset, so the fallbacks apply.
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
  });
  const fs::path file = pictureFileName(folder, std::time(nullptr));
  try {
    writeScreenshot(frame, file.string());
  } catch (const std::runtime_error& error) {
    return {{}, error.what()};
  }
  return {file, {}};
}

}  // namespace zeva

namespace zeva {

void takePicture(const Frame& frame, const Diagnostics& diagnostics) {
  const PictureResult result = savePicture(frame);
  if (result.failure.empty()) {
    std::printf("zeva: picture saved as %s\n", result.written.c_str());
    // Flushed so that the message shows at once even when the output goes to a pipe or file.
    std::fflush(stdout);
  } else if (diagnostics) {
    diagnostics("no picture: " + result.failure);
  }
}

}  // namespace zeva
