#pragma once

#include <random>

namespace zeva {

// Uniform reals 0 <= v < 1; reseeding with a real restarts the sequence from it, and
// different reals give different sequences.
class RandomSource {
 public:
  RandomSource();
  void seedRandom(float seed);
  float randomUnit();

 private:
  std::mt19937 engine_;
};

}  // namespace zeva
