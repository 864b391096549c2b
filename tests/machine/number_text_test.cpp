/*
 * Checks how a float is turned into text: a blank or minus first, at most seven digits, and an
 * exponent when those cannot hold the value.
 */
#include <gtest/gtest.h>

#include "machine/screen.h"

namespace zeva {
namespace {

TEST(NumberText, SignSlotSevenDigitsNoLeadingZero) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {0.5f, " .5"},
      {0.34f, " .34"},
      {-0.5f, "-.5"},
      {12.5f, " 12.5"},
      {-90.0f, "-90"},
      {150.0f, " 150"},
      {100.0f / 3, " 33.33333"},
      {1.0f / 300 * 100, " .3333333"},
      {2.0f / 3, " .6666667"},
      {0.1f, " .1"},
      {1234567.0f, " 1234567"},
      {-1234567.0f, "-1234567"},
      {12345678.0f, " 1.234568E+07"},
      {150000000.0f, " 1.5E+08"},
      {10000000.0f, " 1E+07"},
      {1e-7f, " .0000001"},
      {1.5e-7f, " 1.5E-07"},
      {-2.5e-9f, "-2.5E-09"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace zeva
