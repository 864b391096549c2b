/*
 * Plays the title screen and the entry of the two names from key scripts, then inspects the game
 * that is left behind. A GameRun takes the script, and run() plays it before anything is checked.
 * In these tests run() gives false when the flow has reached End, and true when the keys run out
 * while the game still wants more.
 */
#include <gtest/gtest.h>

#include "tests/game/game_run.h"

namespace zeva::testing {
namespace {

TEST(TitleScreen, EscapeEndsAtOnceWithoutTheExitSequence) {
  GameRun run("key esc\n");
  EXPECT_FALSE(run.run());
  EXPECT_EQ(run.game.flow, Flow::End);
  EXPECT_TRUE(run.tones().empty());
  // The large jet of the title is still on screen: the jets never flew off.
  EXPECT_EQ(run.game.jet(1).x, 100);
}

TEST(TitleScreen, IgnoresEveryKeyButEnterAndEscape) {
  // The last key is the one that ends the run; if an earlier one had acted, a tone or a changed
  // sound factor would show it.
  GameRun run("key a\nkey space\nkey up\nkey s\nkey r\nkey x\nkey esc\n");
  EXPECT_FALSE(run.run());
  EXPECT_TRUE(run.tones().empty());
  EXPECT_EQ(run.game.battle.soundFactor, 1);
}

TEST(TitleScreen, DrawsNameKeysAndSmallJets) {
  GameRun run("");
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.flow, Flow::Title);
  EXPECT_EQ(run.pixel(8, 100), 8);    // the frame
  EXPECT_EQ(run.pixel(100, 215), 3);  // soldier 1's small jet
  EXPECT_EQ(run.pixel(100, 295), 9);  // soldier 2's small jet
  EXPECT_EQ(run.pixel(444, 190), 8);  // the inner silhouette over the large jet
  EXPECT_EQ(run.game.battle.jetSize, 20);
}

TEST(Registration, StoresTheFirstTenCharactersOfEachName) {
  // The first name has 25 letters, A to Y, and is cut to A to J; the second is shorter than ten
  // and stays whole.
  GameRun run(
      "key enter\ntype ABCDEFGHIJKLMNOPQRSTUVWXY\nkey enter\n"
      "type curto\nkey enter\n");
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.soldier(1).name, "ABCDEFGHIJ");
  EXPECT_EQ(run.game.soldier(2).name, "curto");
  EXPECT_EQ(run.game.flow, Flow::KeyLoop);
}

TEST(Registration, FullNameStaysVisibleUntilTheScreenIsCleared) {
  GameRun run("key enter\ntype ABCDEFGHIJKLMNOPQRSTUVWXY\n");
  EXPECT_TRUE(run.run());
  // The 25th character sits in column 53 of row 14.
  bool inked = false;
  // Text cells are 8 by 16 pixels: row 14 starts at y = 13 * 16 = 208 and column 53 at x = 52 * 8
  // = 416.
  for (int y = 208; y < 224; ++y) {
    for (int x = 416; x < 424; ++x) inked |= run.pixel(x, y) == 3;
  }
  EXPECT_TRUE(inked);
}

TEST(Registration, FirstNameOfOneBlankEndsTheProgram) {
  // A single blank is not the same as an empty name, which registration accepts.
  GameRun run("key enter\nkey space\nkey enter\n");
  EXPECT_FALSE(run.run());
  EXPECT_EQ(run.game.flow, Flow::End);
  EXPECT_TRUE(run.tones().empty());
}

TEST(Registration, EmptyNamesAreAllowed) {
  // The first Enter leaves the title; the other two end the two names.
  GameRun run("key enter\nkey enter\nkey enter\n");
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.soldier(1).name, "");
  EXPECT_EQ(run.game.flow, Flow::KeyLoop);
}

TEST(Registration, StartsANewBattleWithSoldierOne) {
  GameRun run(kRegister);
  EXPECT_TRUE(run.run());
  const Game& game = run.game;
  EXPECT_EQ(game.flow, Flow::KeyLoop);
  EXPECT_EQ(game.battle.turn, 1);
  for (const Soldier& soldier : game.soldiers) {
    EXPECT_EQ(soldier.rank, 1);
    EXPECT_EQ(soldier.rankLabel, "[1] SOLDADO ");
    EXPECT_EQ(soldier.shields, 3);
    EXPECT_EQ(soldier.totalShots, 0);
  }
  // The seconds are left out, because they depend on the machine time spent before the battle
  // starts.
  EXPECT_EQ(game.battle.startTime.substr(0, 6), "12:00:");
}

}  // namespace
}  // namespace zeva::testing
