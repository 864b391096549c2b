/*
 * Looks up the label of a rank in a fixed ladder, whose length is checked against kMarshalRank at
 * compile time.
 */
#include "state/ranks.h"

#include <array>
#include <cstddef>

namespace zeva {

namespace {

constexpr std::array<const char*, 11> kRankLadder = {
    "[1] SOLDADO ",           "[2] CABO ",
    "[3] SARGENTO ",          "[4] TENENTE ",
    "[5] CAPITAO ",           "[6] MAJOR ",
    "[7] CORONEL ",           "[8] BRIGADEIRO DO AR ",
    "[9] MAJOR BRIG. DO AR ", "[10] TEN. BRIG. DO AR ",
    "[11] MARECHAL DO AR ",
};
static_assert(kRankLadder.size() == static_cast<std::size_t>(kMarshalRank));

}  // namespace

std::string rankLabelOf(float rank) {
  // Rank 3 takes entry 2; a rank equal to none of 1 to 10 gets the last label.
  for (float r = 1; r <= kTopRank; r += 1) {
    if (rank == r) return kRankLadder[static_cast<std::size_t>(r) - 1];
  }
  return kRankLadder.back();
}

}  // namespace zeva
