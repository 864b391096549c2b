#pragma once

#include <cstdint>
#include <vector>

namespace zeva {

// A rectangle of colour indices, as grabImage takes it off the screen.
struct ImageBlock {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, width * height entries
};

}  // namespace zeva
