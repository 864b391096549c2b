#include "platform/random_source.h"

#include <bit>
#include <cstdint>

namespace zeva {

RandomSource::RandomSource() { seedRandom(0.0f); }

void RandomSource::seedRandom(float seed) {
  // The seed's bit pattern selects the sequence, so different reals differ.
  engine_.seed(std::bit_cast<std::uint32_t>(seed));
}

float RandomSource::randomUnit() {
  // 24 random bits fill a float's mantissa exactly: 0 <= v < 1.
  return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace zeva
