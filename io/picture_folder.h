#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "machine/diagnostics.h"
#include "machine/frame.h"

namespace zeva {

// Where F12 puts its pictures: XDG_PICTURES_DIR (from the environment or the user's
// user-dirs.dirs), else ~/Pictures, else the current folder. `environment` looks up a
// variable (std::getenv for the program).
std::filesystem::path pictureFolder(
    const std::function<std::optional<std::string>(const std::string&)>& environment);

// "zeva-2026-12-23-203600.png" in `folder`, or with "-2", "-3", ... before ".png" when
// that name is taken.
std::filesystem::path pictureFileName(const std::filesystem::path& folder, std::time_t when);

// F12: the frame as a PNG in the picture folder. Returns the file written, or one
// line telling why not.
struct PictureResult {
  std::filesystem::path written;
  std::string failure;
};
PictureResult savePicture(const Frame& frame);
// The same, telling the player where the picture went (stdout) or why not (through
// `diagnostics`).
void takePicture(const Frame& frame, const Diagnostics& diagnostics);

}  // namespace zeva
