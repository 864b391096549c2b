#pragma once

#include "state/game.h"

namespace zeva {

// Title screen and registration: Flow::StartSortie after resetBattle, or Flow::End
// (Esc on the title, a first name of exactly one blank).
Flow showTitleScreen(Game& game);

}  // namespace zeva
