#pragma once

#include "state/game.h"

namespace zeva {

// Draws the soldier's helicopter shape at the anchor and captures his helicopter image.
void drawHelicopter(Game& game, SoldierNumber soldierNumber, float anchorX, float anchorY,
                    float bodyColour);
// The whole attack in place of the soldier's turn.
Flow helicopterAttack(Game& game, SoldierNumber soldierNumber);

}  // namespace zeva
