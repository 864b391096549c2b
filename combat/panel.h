#pragma once

#include "game/state.h"

namespace zeva {

void drawPanel(Game& game, float activeSoldier);
void drawSoldierPanel(Game& game, float soldierNumber);
void drawFuelGauge(Game& game, float soldierNumber);

}  // namespace zeva
