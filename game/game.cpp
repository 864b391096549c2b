/*
 * Turns the current flow point into the fixed string that the state JSON carries, with an open
 * restart dialog taking precedence over it.
 */
#include "game/game.h"

#include "state/state_json.h"

namespace zeva {

const char* flowName(Flow flow) {
  switch (flow) {
    case Flow::Title:
      return "title";
    case Flow::StartSortie:
      return "startSortie";
    case Flow::StartTurn:
      return "startTurn";
    case Flow::KeyLoop:
      return "keyLoop";
    case Flow::HelicopterAttack:
      return "helicopterAttack";
    case Flow::WaitForNextSortie:
      return "waitForNextSortie";
    case Flow::WaitBattleEnd:
      return "waitBattleEnd";
    case Flow::BattleReport:
      return "battleReport";
    case Flow::EndMenu:
      return "endMenu";
    case Flow::History:
      return "history";
    case Flow::ExitSequence:
      return "exitSequence";
    case Flow::End:
      return "end";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new flow point lacks a name.
  return "unknown";
}

std::string gameStateJson(const Game& game) {
  return gameStateJson(game, game.restartDialogOpen ? "askRestart" : flowName(game.flow));
}

}  // namespace zeva
