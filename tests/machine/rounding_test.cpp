/*
 * Pins down rounding to whole numbers, including values an int cannot hold.
 */
#include "machine/rounding.h"

#include <gtest/gtest.h>

namespace zeva {
namespace {

TEST(RoundToWhole, HalvesGoToTheEvenNeighbour) {
  const struct {
    double value;
    int whole;
  } cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.5, 0}, {1.4999, 1}, {-0.6, -1}, {7, 7}};
  for (const auto& c : cases) EXPECT_EQ(roundToWhole(c.value), c.whole) << c.value;
}

TEST(RoundToWhole, HugeAndNotANumberStayFarOffScreen) {
  EXPECT_LT(roundToWhole(-1e30), -100000);
  EXPECT_GT(roundToWhole(1e30), 100000);
  // Not a number lands far to the negative side, so a coordinate made from it misses the screen.
  EXPECT_LT(roundToWhole(std::nan("")), -100000);
}

}  // namespace
}  // namespace zeva
