#pragma once

#include "game/state.h"

namespace zeva {

// The whole flight of one shot and its outcome: Flow::StartTurn after a miss or a
// crater (turn passed), or whatever awardHit / losePromotion continue at.
Flow fireShot(Game& game, float soldierNumber);

}  // namespace zeva
