#pragma once

namespace zeva {

// The flow points and waits of the game. Each step function does its work and
// returns the next one; runGame loops over them, so no call depth builds up.
enum class Flow {
  Title,  // title screen and registration
  StartSortie,
  StartTurn,
  KeyLoop,            // the key loop of the soldier in turn
  HelicopterAttack,   // in place of the turn of the soldier in turn
  WaitForNextSortie,  // the wait under a message that closes a sortie
  WaitBattleEnd,      // the wait under the end-of-battle message
  BattleReport,
  EndMenu,
  History,
  ExitSequence,
  End,  // the program ends now
};

// The flow point's name in the state JSON and the traces.
const char* flowName(Flow flow);

}  // namespace zeva
