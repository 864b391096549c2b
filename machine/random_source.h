#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace zeva {

// Uniform reals 0 <= v < 1; reseeding with a real restarts the sequence from it, and
// different reals give different sequences.
class RandomSource {
 public:
  // std::mt19937's numbers, kept in 32-bit words where std::mt19937 keeps 64-bit ones: the
  // same sequence, but the compiler can stir the engine's state in vector registers.
  using Engine =
      std::mersenne_twister_engine<std::uint32_t, 32, 624, 397, 31, 0x9908b0df, 11, 0xffffffff, 7,
                                   0x9d2c5680, 15, 0xefc60000, 18, 1812433253>;

  RandomSource();
  void seedRandom(float seed);
  float randomUnit();
  // As many randomUnit() values as units holds, in the order they would come one by one.
  void fillUnits(std::span<float> units);

 private:
  Engine engine_;
};

}  // namespace zeva
