#pragma once

#include <optional>

#include "state/game.h"

namespace zeva {

// Title screen and registration: Flow::StartSortie after resetBattle, or Flow::End
// (Esc on the title, a first name of exactly one blank).
Flow showTitleScreen(Game& game);

// While the registration reads a name, whose it is: the text cursor stands in his field.
std::optional<SoldierNumber> soldierWhoseNameIsRead(const Game& game);

}  // namespace zeva
