#pragma once

#include "state/game.h"

namespace zeva {

// The whole flight of one shot and its outcome: Flow::StartTurn after a miss or a
// crater (turn passed), or whatever awardHit / losePromotion continue at.
Flow fireShot(Game& game, SoldierNumber soldierNumber);

}  // namespace zeva
