#pragma once

#include <string>

namespace zeva {

class Screen;

// The screen as a 640 x 480, 8-bit indexed PNG whose palette is the 16 colours in
// index order, so that each pixel's index is its colour. Throws std::runtime_error
// naming the file when it cannot be written.
void writeScreenshot(const Screen& screen, const std::string& path);

}  // namespace zeva
