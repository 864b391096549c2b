/*
 * Resets the shared records at the start of a battle or sortie, passes the turn, and drains
 * pending keys. Each reset writes only its own fields: resetBattle leaves the jets alone, and
 * resetSortie leaves the soldiers' shot counts to clearSortieShots.
 */
#include "state/game_state.h"

#include <cmath>

#include "machine/keyboard.h"
#include "state/colour_roles.h"
#include "state/ranks.h"

namespace zeva {

namespace {

constexpr std::size_t kNameLength = 10;

struct JetStart {
  float x, angle;
};
// Indexed by SoldierNumber::index(); levelJetsAfterCrash takes its angles from here too.
constexpr JetStart kJetStart[2] = {{50, 0}, {580, 180}};

}  // namespace

void GameState::discardKeys(std::optional<char> key) {
  for (;;) {
    const std::string pending = readKey();
    if (pending.empty()) return;
    if (key && keys::lastChar(pending) != *key) return;
  }
}

void resetBattle(GameState& game, const std::string& name1, const std::string& name2) {
  const std::string* names[2] = {&name1, &name2};
  for (int i = 0; i < 2; ++i) {
    // A fresh record brings back rank 1, three shields and zero counters; the label must then be
    // derived from that rank.
    Soldier fresh;
    fresh.name = names[i]->substr(0, kNameLength);
    fresh.rankLabel = rankLabelOf(fresh.rank);
    game.soldiers[i] = fresh;
  }
  BattleState& battle = game.battle;
  battle.turn = kSoldier1;
  // The other battle fields, such as heliMode and soundFactor, keep their values from the battle
  // before.
  battle.heliPhase = {HelicopterPhase::ThrowDie, HelicopterPhase::ThrowDie};
  battle.heliRoll = {0, 0};
  battle.skyColour = role::kSky;
  battle.startTime = game.machine.clock.timeOfDay();
}

void resetSortie(GameState& game) {
  for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
    Jet& jet = game.jet(soldier);
    jet.x = kJetStart[soldier.index()].x;
    jet.angle = kJetStart[soldier.index()].angle;
    jet.colour = role::jetColourOf(soldier);
    jet.fuel = kFullTank;
  }
  game.battle.fuelScale = kFuelScale;
  game.battle.craterRadius = 5;
  // Takes one draw from the random sequence; a draw of 0.5 gives a size of 16.
  game.battle.jetSize = std::floor(game.randomUnit() * 8 + 12);
}

void passTurn(GameState& game) { game.battle.turn = game.battle.turn.other(); }

void levelJetsAfterCrash(GameState& game) {
  for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
    game.jet(soldier).angle = kJetStart[soldier.index()].angle;
  }
  for (Soldier& soldier : game.soldiers) soldier.lastShotAngle = 0;
}

void clearSortieShots(GameState& game) {
  for (Soldier& soldier : game.soldiers) soldier.sortieShots = 0;
}

}  // namespace zeva
