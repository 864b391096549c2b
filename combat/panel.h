#pragma once

#include <string>

#include "state/game.h"

namespace zeva {

void drawPanel(Game& game, SoldierNumber activeSoldier);
void drawSoldierPanel(Game& game, SoldierNumber soldierNumber);
void drawFuelGauge(Game& game, SoldierNumber soldierNumber);

// A new turn wipes the message bar, both sight boxes and the row under the top line.
void wipeTurnMarks(Game& game);
// The sight in the soldier's half of the panel, on its box filled anew.
void drawSight(Game& game, SoldierNumber soldierNumber);

// Fill the message bar with the colour and write the text (code page 437) on row 23.
void showBarMessage(Game& game, float colour, float column, const std::string& text);

// Where the blue bar image is taken at program start and put back over the top line.
inline constexpr float kBarImageLeft = 5, kBarImageTop = 0, kBarImageRight = 635,
                       kBarImageBottom = 15;
// The key help line on text row 1, under the blue bar.
void drawTopLine(Game& game);

}  // namespace zeva
