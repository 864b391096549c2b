#pragma once

#include <optional>

#include "combat/outcome.h"
#include "game/game.h"

namespace zeva {

// Program start (bar image, sound on) and then the flow loop until the program ends.
void runGame(Game& game);

// One step of the flow loop: runs the flow point in game.flow and returns the next.
Flow runFlowPoint(Game& game);

// The flow points, one for each Flow but End. Each does its work, animations included,
// and returns the next one; none calls another, so no call depth builds up.

// Title screen and registration (game/title.cpp): Flow::StartSortie after resetBattle,
// or Flow::End (Esc on the title, a first name of exactly one blank).
Flow showTitleScreen(Game& game);
// While the registration reads a name, whose it is: the text cursor stands in his field.
std::optional<SoldierNumber> soldierWhoseNameIsRead(const Game& game);
Flow startSortie(Game& game);
Flow startTurn(Game& game);
// The key loop of the soldier in turn: his moves, shield and shot.
Flow keyLoop(Game& game);
// The helicopter of the soldier in turn attacks in place of his turn.
Flow helicopterAttack(Game& game);
// The waits under the messages that close a sortie and the battle: Esc leaves, R asks
// for a restart, the space bar goes on.
Flow waitForNextSortie(Game& game);
Flow waitBattleEnd(Game& game);
// The battle report; continues at Flow::EndMenu.
Flow battleReport(Game& game);
// The end menu (game/menus.cpp): Flow::Title, Flow::History or Flow::ExitSequence.
Flow showEndMenu(Game& game);
// The history page (game/menus.cpp); continues at Flow::EndMenu.
Flow showHistory(Game& game);
Flow exitSequence(Game& game);  // returns Flow::End

// Where the flow goes on after what a combat operation ended in.
Flow flowAfter(Outcome outcome);

// The restart dialog's answer as the flow point it leads to; nothing when the soldier
// declined and the caller goes on where it was. The key loop and the waits ask it.
std::optional<Flow> restartFlow(Game& game);

}  // namespace zeva
