#pragma once

#include <cmath>

namespace zeva {

// The one way a real becomes a pixel, a colour or a frequency: the nearest whole
// number, exact halves to the even neighbour. Values too large for an int (or not a
// number at all) are pinned far off the screen instead of overflowing.
inline int roundToWhole(double value) {
  if (!(value > -1e9)) return -1000000000;
  if (!(value < 1e9)) return 1000000000;
  return static_cast<int>(std::nearbyint(value));
}

}  // namespace zeva
