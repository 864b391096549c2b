#pragma once

#include <string>

#include "state/game.h"

namespace zeva {

enum class LossWording { Shot, Helicopter };

// Fill the message bar with the colour and write the text (code page 437) on row 23.
void showBarMessage(Game& game, float colour, float column, const std::string& text);

// The sortie ends: Flow::WaitNextSortie, or Flow::WaitBattleEnd for a promotion past 10.
Flow awardHit(Game& game);
Flow losePromotion(Game& game, float barColour, LossWording wording);

}  // namespace zeva
