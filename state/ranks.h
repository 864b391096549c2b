#pragma once

#include <string>

namespace zeva {

// A promotion past this rank ends the battle.
inline constexpr float kTopRank = 10;
// The last label of the ladder: every rank above the top rank is shown as it.
inline constexpr float kMarshalRank = 11;

// The label of a whole-number rank; every rank above 10 is "[11] MARECHAL DO AR ".
// Code page 437.
std::string rankLabelOf(float rank);

}  // namespace zeva
