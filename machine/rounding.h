#pragma once

#include <cfloat>
#include <cmath>

namespace zeva {

// The one way a real becomes a pixel, a colour or a frequency: the nearest whole
// number, exact halves to the even neighbour. Values too large for an int (or not a
// number at all) are pinned far off the screen instead of overflowing.
inline int roundToWhole(double value) {
  if (!(value > -1e9)) return -1000000000;
  if (!(value < 1e9)) return 1000000000;
#if FLT_EVAL_METHOD == 0
  // Below 2^51, adding 1.5 * 2^52 leaves no bits after the point, so the sum itself is
  // rounded to the nearest whole number, halves to even: what nearbyint does, without
  // the call (the drawing primitives round three numbers for every pixel they plot).
  constexpr double kNoFraction = 6755399441055744.0;
  return static_cast<int>((value + kNoFraction) - kNoFraction);
#else
  return static_cast<int>(std::nearbyint(value));
#endif
}

}  // namespace zeva
