#pragma once

#include <string>

#include "game/state.h"

namespace zeva {

enum class LossWording { Shot, Helicopter };

// The label of a whole-number rank; every rank above 10 is "[11] MARECHAL DO AR ".
// Code page 437.
std::string rankLabelOf(float rank);

// Fill the message bar with the colour and write the text (code page 437) on row 23.
void showBarMessage(Game& game, float colour, float column, const std::string& text);

// The sortie ends: Flow::WaitNextSortie, or Flow::WaitBattleEnd for a promotion past 10.
Flow awardHit(Game& game);
Flow losePromotion(Game& game, float barColour, LossWording wording);

// The waits under the messages (flow points WaitNextSortie and WaitBattleEnd).
Flow waitForNextSortie(Game& game);
Flow waitAfterBattleEnd(Game& game);

}  // namespace zeva
