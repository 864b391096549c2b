#pragma once

#include <cstdint>
#include <span>

#include "machine/palette.h"

namespace zeva {

// The picture on the screen as a back end shows it: 640 x 480 colour indices, row by
// row from the top left, and what each of the 16 indices looks like as 0xRRGGBB.
struct Frame {
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

  std::span<const std::uint8_t, kPixels> indices;
  std::span<const std::uint32_t, colour::kCount> palette;
};

}  // namespace zeva
