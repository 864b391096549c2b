#pragma once

#include <optional>

#include "state/game.h"

namespace zeva {

// Program start (bar image, sound on) and then the flow loop until the program ends.
void runGame(Game& game);

// One step of the flow loop: runs the flow point in game.flow and returns the next.
Flow runFlowPoint(Game& game);

// The flow points of the battle loop.
Flow startSortie(Game& game);
Flow startTurn(Game& game);
Flow keyLoop(Game& game);
// The waits under the messages that close a sortie and the battle.
Flow waitForNextSortie(Game& game);
Flow waitAfterBattleEnd(Game& game);
Flow exitSequence(Game& game);  // returns Flow::End

// The restart dialog's answer as the flow point it leads to; nothing when the soldier
// declined and the caller goes on where it was.
std::optional<Flow> restartFlow(Game& game);

}  // namespace zeva
