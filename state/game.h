#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/image_block.h"
#include "platform/machine.h"
#include "state/records.h"
#include "state/soldier_number.h"

namespace zeva {

// The flow points and waits of the game. Each step function does its work and
// returns the next one; runGame loops over them, so no call depth builds up.
enum class Flow {
  Title,  // title screen and registration
  StartSortie,
  StartTurn,
  KeyLoop,           // the key loop of the soldier in turn
  HelicopterAttack,  // in place of the turn of the soldier in turn
  WaitNextSortie,    // the wait under a message that closes a sortie
  WaitBattleEnd,     // the wait under the end-of-battle message
  BattleReport,
  EndMenu,
  History,
  ExitSequence,
  End,  // the program ends now
};

const char* flowName(Flow flow);

// The one game-state object: it lives for the whole run.
struct Game {
  explicit Game(Machine& machine) : machine(machine), screen(machine.screen) {}

  Machine& machine;
  Screen& screen;

  std::array<Soldier, 2> soldiers;
  std::array<Jet, 2> jets;
  BattleState battle;
  Shot shot;
  Helicopter helicopter;
  ImageBlock dialogSave;
  ImageBlock skyStrip;
  std::array<ImageBlock, 2> helicopterImages;

  Flow flow = Flow::Title;
  // True while the restart dialog waits: the dialog returns to its caller, so it is no
  // flow point of its own. Left set when the program ends inside it.
  bool restartDialogOpen = false;
  // Set by --scene: every sortie is fought over this scene (the draw still happens).
  std::optional<int> forcedScene;

  Soldier& soldier(SoldierNumber number) { return soldiers[number.index()]; }
  const Soldier& soldier(SoldierNumber number) const { return soldiers[number.index()]; }
  Jet& jet(SoldierNumber number) { return jets[number.index()]; }
  const Jet& jet(SoldierNumber number) const { return jets[number.index()]; }

  // Platform shortcuts used everywhere.
  std::string readKey() { return machine.keyboard.readKey(); }
  std::string pollKey() { return machine.keyboard.pollKey(); }
  // Reads and drops the pending keys while they are `key`, or all of them without one;
  // the first other key is read and lost with them.
  void discardKeys(std::optional<char> key = std::nullopt);
  void tone(float frequency, float ticks) { machine.speaker.tone(frequency, ticks); }
  float randomUnit() { return machine.random.randomUnit(); }
  void reseedFromClock() { machine.random.seedRandom(machine.clock.secondsSinceMidnight()); }
};

// The resets of the records, each in one place.
void resetBattle(Game& game, const std::string& name1, const std::string& name2);
void resetSortie(Game& game);
void passTurn(Game& game);
void clearSortieShots(Game& game);
// After a crash both jets are level again, facing each other, and no shot angle shows.
void levelJetsAfterCrash(Game& game);

}  // namespace zeva
