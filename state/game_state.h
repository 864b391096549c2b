#pragma once

#include <array>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "state/records.h"
#include "state/soldier_number.h"

namespace zeva {

// The records that the flow, combat and scenes share, over the machine that plays them.
// The run's own object (game/game.h) adds the flow point to it.
struct GameState {
  explicit GameState(Machine& machine) : machine(machine), screen(machine.screen) {}

  Machine& machine;
  Screen& screen;

  std::array<Soldier, 2> soldiers;
  std::array<Jet, 2> jets;
  BattleState battle;
  Shot shot;
  Helicopter helicopter;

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
void resetBattle(GameState& game, const std::string& name1, const std::string& name2);
void resetSortie(GameState& game);
void passTurn(GameState& game);
void clearSortieShots(GameState& game);
// After a crash both jets are level again, facing each other, and no shot angle shows.
void levelJetsAfterCrash(GameState& game);

}  // namespace zeva
