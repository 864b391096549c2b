#pragma once

#include "game/state.h"

namespace zeva {

// Draws the soldier's helicopter shape at the anchor and captures his helicopter image.
void drawHelicopter(Game& game, float soldierNumber, float anchorX, float anchorY, float colour);
// The whole attack in place of the soldier's turn.
Flow helicopterAttack(Game& game, float soldierNumber);

}  // namespace zeva
