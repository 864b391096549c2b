#pragma once

#include "game/state.h"

namespace zeva {

// Program start (bar image, sound on) and then the flow loop until the program ends.
void runGame(Game& game);

// One step of the flow loop: runs the flow point in game.flow and returns the next.
Flow runFlowPoint(Game& game);

// The flow points of the battle loop.
Flow startSortie(Game& game);
Flow startTurn(Game& game);
Flow keyLoop(Game& game);
Flow exitSequence(Game& game);  // returns Flow::End

// The key help line on text row 1.
void drawTopLine(Game& game);

}  // namespace zeva
