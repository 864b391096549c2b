#pragma once

#include <cctype>

#include "game/game.h"
#include "machine/keyboard.h"

namespace zeva {

// The last character of the pending key (0 when none), letters in upper case: every
// key test looks only at that, so Delete acts as S and the arrows as H, P, K and M.
inline char readKeyCharacter(Game& game) {
  const auto last = static_cast<unsigned char>(keys::lastChar(game.readKey()));
  return static_cast<char>(std::toupper(last));
}

}  // namespace zeva
