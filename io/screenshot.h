#pragma once

#include <string>

#include "machine/frame.h"

namespace zeva {

// The frame as a 640 x 480, 8-bit indexed PNG whose palette is the frame's 16 colours
// in index order, so that each pixel's index is its colour. Throws std::runtime_error
// naming the file when it cannot be written.
void writeScreenshot(const Frame& frame, const std::string& path);

}  // namespace zeva
