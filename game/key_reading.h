#pragma once

#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "combat/jet.h"
#include "game/game.h"
#include "machine/keyboard.h"

namespace zeva {

// The last character of a key (0 for none), letters in upper case: every key test looks
// only at that, so Delete acts as S and the arrows as H, P, K and M.
inline char keyCharacter(const std::string& key) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(keys::lastChar(key))));
}

inline char readKeyCharacter(Game& game) { return keyCharacter(game.readKey()); }

// The keys that fly the jet, as a person presses them, in the order of the steps.
struct FlightKey {
  FlightStep step;
  std::string key;
};
inline const std::array<FlightKey, 6>& flightKeys() {
  static const std::array<FlightKey, 6> table = {{
      {FlightStep::MoveRight, "."},
      {FlightStep::MoveLeft, ","},
      {FlightStep::Climb, keys::extended(keys::kUp)},
      {FlightStep::Descend, keys::extended(keys::kDown)},
      {FlightStep::TurnClockwise, keys::extended(keys::kRight)},
      {FlightStep::TurnCounterclockwise, keys::extended(keys::kLeft)},
  }};
  return table;
}

inline std::optional<FlightStep> flightStepOf(char keyCharacter) {
  for (const FlightKey& flight : flightKeys()) {
    if (zeva::keyCharacter(flight.key) == keyCharacter) return flight.step;
  }
  return std::nullopt;
}

inline const std::string& flightKeyOf(FlightStep step) {
  return flightKeys()[static_cast<std::size_t>(step)].key;
}

}  // namespace zeva
