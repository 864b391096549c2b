#pragma once

#include <string>

#include "state/game.h"

namespace zeva {

// The battle report with its closing tune and the loser's fate. Ranks above the
// marshal's must have been brought down to it.
void showBattleReport(Game& game);
// Reseeds from the clock and draws one of the ten fates (code page 437).
std::string pickLoserFate(Game& game);

}  // namespace zeva
