#pragma once

#include "state/game.h"

namespace zeva {

// The soldier's helicopter shape at the anchor, its tail end top-left.
void drawHelicopter(Screen& screen, SoldierNumber soldierNumber, float anchorX, float anchorY,
                    float bodyColour);
// The image the attack moves: the shape drawn at the anchor with a column of background
// beyond the tail.
ImageBlock grabHelicopterImage(const Screen& screen, SoldierNumber soldierNumber, float anchorX,
                               float anchorY);
// The whole attack in place of the soldier's turn.
Flow helicopterAttack(Game& game, SoldierNumber soldierNumber);

}  // namespace zeva
