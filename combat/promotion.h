#pragma once

#include <string>

#include "state/game.h"

namespace zeva {

enum class LossWording { Shot, Helicopter };

// The sortie ends: Flow::WaitNextSortie, or Flow::WaitBattleEnd for a promotion past 10.
Flow awardHit(Game& game);
Flow losePromotion(Game& game, float barColour, LossWording wording);

}  // namespace zeva
