#pragma once

#include "combat/outcome.h"
#include "state/game_state.h"

namespace zeva {

// The whole flight of one shot and its outcome: Outcome::TurnPassed after a miss or a
// crater, or what awardHit or losePromotion gave.
Outcome fireShot(GameState& game, SoldierNumber soldierNumber);

}  // namespace zeva
