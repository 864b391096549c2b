#pragma once

#include <optional>

#include "state/soldier_number.h"

namespace zeva {

struct Game;

// What the game is reading the keyboard for just now.
enum class Ask {
  Nothing,           // a read inside an animation, a turn start, a person's dialog
  TitleEnter,        // the title waits for Enter
  Name,              // the registration reads the soldier's name
  Turn,              // the soldier's key loop
  HelicopterAttack,  // the announcement and the flight of the soldier's helicopter
  GoOn,              // the wait under a message that closes a sortie or the battle
  EndMenu,
};

struct KeyRequest {
  Ask ask = Ask::Nothing;
  std::optional<SoldierNumber> soldier;  // whose keys; nobody's at the title and end menu

  bool operator==(const KeyRequest&) const = default;
};

KeyRequest keyRequestOf(const Game& game);

}  // namespace zeva
