#include "machine/random_source.h"

#include <cstdint>
#include <cstring>

namespace zeva {

RandomSource::RandomSource() { seedRandom(0.0f); }

void RandomSource::seedRandom(float seed) {
  // The seed's bit pattern selects the sequence, so different reals differ.
  // (memcpy rather than std::bit_cast, which the browser build's library lacks.)
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof seed);
  std::memcpy(&bits, &seed, sizeof bits);
  engine_.seed(bits);
}

namespace {

// 24 random bits fill a float's mantissa exactly: 0 <= v < 1.
float unitFromBits(std::uint32_t bits) {
  return static_cast<float>(bits >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

float RandomSource::randomUnit() { return unitFromBits(engine_()); }

void RandomSource::fillUnits(std::span<float> units) {
  for (float& unit : units) unit = unitFromBits(engine_());
}

}  // namespace zeva
