#include <gtest/gtest.h>

#include <stdexcept>

#include "backends/headless/headless_backend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/palette.h"
#include "state/game_state.h"

namespace zeva {
namespace {

TEST(DiscardKeys, DropsTheRunOfOneKeyAndTheFirstOtherOrEverything) {
  HeadlessBackend backend;
  Machine machine{backend, 0};
  GameState game{machine};
  for (const char* key : {"\r", "\r", "x", "y"}) machine.keyboard.press(key);
  // Both Enter presses go, and x as the first other key with them, so only y is left.
  game.discardKeys(keys::kEnter);
  EXPECT_EQ(machine.keyboard.pending(), 1u);
  EXPECT_EQ(game.readKey(), "y");

  for (const char* key : {"a", " ", "\r"}) machine.keyboard.press(key);
  game.discardKeys();
  EXPECT_EQ(machine.keyboard.pending(), 0u);
}

// Everything kept for a soldier stands at his index: soldier 1 starts on the left facing
// right in cyan, soldier 2 on the right facing left in light blue, and the turn passes from
// one to the other and back.
TEST(SoldierRecords, StandAtEachSoldiersOwnIndex) {
  HeadlessBackend backend;
  Machine machine{backend, 0};
  GameState game{machine};
  resetBattle(game, "ANA", "BIA");
  resetSortie(game);
  EXPECT_EQ(game.soldiers[0].name, "ANA");
  EXPECT_EQ(&game.soldier(kSoldier2), &game.soldiers[1]);
  EXPECT_EQ(&game.jet(kSoldier2), &game.jets[1]);
  const struct {
    SoldierNumber soldier;
    float x, angle, colour;
  } starts[] = {{kSoldier1, 50, 0, colour::kCyan}, {kSoldier2, 580, 180, colour::kLightBlue}};
  for (const auto& start : starts) {
    const Jet& jet = game.jet(start.soldier);
    EXPECT_EQ(jet.x, start.x) << start.soldier.number();
    EXPECT_EQ(jet.angle, start.angle) << start.soldier.number();
    EXPECT_EQ(jet.colour, start.colour) << start.soldier.number();
  }

  EXPECT_EQ(game.battle.turn, kSoldier1);
  EXPECT_FALSE(game.battle.turn.isSecond());
  passTurn(game);
  EXPECT_EQ(game.battle.turn, kSoldier2);
  EXPECT_EQ(game.battle.turn.number(), 2.0f);
  EXPECT_TRUE(game.battle.turn.isSecond());
  passTurn(game);
  EXPECT_EQ(game.battle.turn, kSoldier1);
}

TEST(SoldierNumber, OnlyOneAndTwoNameASoldier) {
  for (const int number : {0, 3, -1}) {
    EXPECT_THROW(SoldierNumber{number}, std::invalid_argument) << number;
  }
}

}  // namespace
}  // namespace zeva
