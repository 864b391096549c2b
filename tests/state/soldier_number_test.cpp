/*
 * Checks that a SoldierNumber holds only 1 or 2 and leads to the other soldier, a zero-based index
 * and a jet colour.
 */
#include "state/soldier_number.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "state/colour_roles.h"

namespace zeva {
namespace {

TEST(SoldierNumber, NamesOneOfTwoSoldiersAndTheOther) {
  EXPECT_EQ(kSoldier1.other(), kSoldier2);
  EXPECT_EQ(kSoldier2.other(), kSoldier1);
  EXPECT_EQ(kSoldier1.index(), 0u);
  EXPECT_EQ(kSoldier2.index(), 1u);
  EXPECT_EQ(kSoldier2.number(), 2.0f);
  EXPECT_FALSE(kSoldier1.isSecond());
  EXPECT_EQ(role::jetColourOf(kSoldier2), colour::kLightBlue);
  // The neighbours of the range, 0 and 3, and a negative number.
  for (const int number : {0, 3, -1}) {
    EXPECT_THROW(SoldierNumber{number}, std::invalid_argument) << number;
  }
}

}  // namespace
}  // namespace zeva
