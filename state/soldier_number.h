#pragma once

#include <cstddef>
#include <stdexcept>

namespace zeva {

// Which of the two soldiers. The rules number them 1 and 2; everything kept for each
// soldier (his record, his jet, his row of a table) stands at index() 0 and 1.
class SoldierNumber {
 public:
  // Only 1 and 2 name a soldier.
  constexpr SoldierNumber(int number) : second_(number == 2) {
    if (number != 1 && number != 2) throw std::invalid_argument("a soldier is number 1 or 2");
  }
  SoldierNumber(float) = delete;
  SoldierNumber(double) = delete;

  constexpr float number() const { return second_ ? 2.0f : 1.0f; }
  constexpr std::size_t index() const { return second_ ? 1 : 0; }
  constexpr SoldierNumber other() const { return SoldierNumber(second_ ? 1 : 2); }
  // Soldier 1 starts on the left and faces right; soldier 2 is his mirror image.
  constexpr bool isSecond() const { return second_; }

  constexpr bool operator==(const SoldierNumber&) const = default;

 private:
  bool second_;
};

inline constexpr SoldierNumber kSoldier1{1};
inline constexpr SoldierNumber kSoldier2{2};

}  // namespace zeva
