#pragma once

#include <string>

#include "state/game.h"

namespace zeva {

// The battle report; continues at Flow::EndMenu.
Flow showBattleReport(Game& game);
// Reseeds from the clock and draws one of the ten fates (code page 437).
std::string pickLoserFate(Game& game);

}  // namespace zeva
