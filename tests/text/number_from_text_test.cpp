/*
 * Checks that numberFromText gives a number only when the whole text spells one that its type can
 * hold, and nothing otherwise.
 */
#include "text/number_from_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

namespace zeva {
namespace {

// 2147483647 is the largest 32-bit int, so the last case has the right form and fails by its range
// alone.
TEST(NumberFromText, TakesOnlyATextThatIsWhollyTheNumber) {
  const struct {
    std::string_view text;
    std::optional<int> number;
  } cases[] = {
      {"42", 42},
      {"-7", -7},
      {"007", 7},
      {"", std::nullopt},
      {" 42", std::nullopt},
      {"42 ", std::nullopt},
      {"+42", std::nullopt},
      {"4 2", std::nullopt},
      {"42s", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
      {"2147483648", std::nullopt},  // one past the largest int
  };
  for (const auto& c : cases) EXPECT_EQ(numberFromText<int>(c.text), c.number) << c.text;
}

TEST(NumberFromText, KeepsToTheRangeOfItsType) {
  // A minus sign is read for signed types only, so "-1" does not wrap round to the largest
  // unsigned.
  EXPECT_EQ(numberFromText<unsigned>("-1"), std::nullopt);
  EXPECT_EQ(numberFromText<unsigned>("4294967295"), 4294967295u);
  // This is 2^64 - 1, the largest size_t where that type has 64 bits.
  EXPECT_EQ(numberFromText<std::size_t>("18446744073709551615"), SIZE_MAX);
  EXPECT_EQ(numberFromText<unsigned short>("65536"), std::nullopt);
}

TEST(NumberFromText, ReadsFractionsAndExponentsIntoFloatingPoint) {
  EXPECT_EQ(numberFromText<double>("1.5"), 1.5);
  EXPECT_EQ(numberFromText<double>("2.5e3"), 2500);
  EXPECT_EQ(numberFromText<double>(".5"), 0.5);
  EXPECT_EQ(numberFromText<double>("1.5 "), std::nullopt);
  // The largest double is about 1.8e308; a value beyond it gives nothing rather than infinity.
  EXPECT_EQ(numberFromText<double>("1e999"), std::nullopt);
  // Left for the caller to refuse.
  EXPECT_TRUE(std::isinf(*numberFromText<double>("inf")));
}

}  // namespace
}  // namespace zeva
