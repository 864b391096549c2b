#pragma once

#include <string>

#include "machine/machine.h"
#include "state/game_state.h"

namespace zeva {

// The battle report with its closing tune and the loser's fate. Ranks above the
// marshal's must have been brought down to it.
void showBattleReport(GameState& game);
// Reseeds from the clock and draws one of the ten fates (code page 437).
std::string pickLoserFate(Machine& machine);

}  // namespace zeva
