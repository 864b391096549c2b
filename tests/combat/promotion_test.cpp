/*
 * Checks what a hit or a loss does to ranks, counters and turn, and how the waits that follow
 * react to keys. Neither awardHit nor losePromotion is told whose rank to change: they act on the
 * soldier who holds battle.turn, so tests set the turn where it matters. Unless the battle is won,
 * both calls clear the shot counters of both soldiers and pass the turn on. The message stays in
 * the bar while a wait function turns the next accepted key into the following game flow.
 */
#include "combat/promotion.h"

#include <numeric>
#include <string>

#include "combat/panel.h"
#include "combat_fixture.h"
#include "game/flow.h"
#include "machine/codepage.h"
#include "state/ranks.h"

namespace zeva::testing {
namespace {

using PromotionTest = CombatTest;

TEST_F(PromotionTest, EveryRankAboveTenIsLabelledMarechal) {
  const char* labels[] = {"[1] SOLDADO ",           "[2] CABO ",
                          "[3] SARGENTO ",          "[4] TENENTE ",
                          "[5] CAPITAO ",           "[6] MAJOR ",
                          "[7] CORONEL ",           "[8] BRIGADEIRO DO AR ",
                          "[9] MAJOR BRIG. DO AR ", "[10] TEN. BRIG. DO AR ",
                          "[11] MARECHAL DO AR ",   "[11] MARECHAL DO AR "};
  // Rank is a float in the game state, hence the float counter and the cast for the index. Rank 12
  // is reachable, by two promotions from 10, and shares the label of 11.
  for (float rank = 1; rank <= 12; ++rank) {
    EXPECT_EQ(rankLabelOf(rank), labels[static_cast<int>(rank) - 1]) << rank;
  }
}

TEST_F(PromotionTest, OnlyAPromotionPastTenEndsTheBattle) {
  struct Case {
    float rank, sortieShots;
    float newRank;
    bool ends;
  };
  // One sortie shot means two promotions, more mean one. The end depends on the new rank exceeding
  // 10, not on reaching it: 9 with one shot gives 11 and wins, while 8 with one shot gives 10 and
  // plays on.
  const Case cases[] = {
      {10, 1, 12, true}, {10, 2, 11, true}, {9, 1, 11, true}, {9, 3, 10, false}, {8, 1, 10, false},
  };
  for (const Case& c : cases) {
    game.battle.turn = 2;
    game.soldier(2).rank = c.rank;
    game.soldier(2).sortieShots = c.sortieShots;
    // A nonzero count for the opponent too, so the checks can tell whether both counters were
    // cleared or both kept.
    game.soldier(1).sortieShots = 4;
    const Outcome next = awardHit(game);
    EXPECT_EQ(game.soldier(2).rank, c.newRank) << c.rank;
    EXPECT_EQ(game.soldier(2).rankLabel, rankLabelOf(c.newRank));
    if (c.ends) {
      // The winner keeps the turn and the report still sees the counters.
      EXPECT_EQ(next, Outcome::BattleWon) << c.rank;
      EXPECT_EQ(game.battle.turn, 2);
      EXPECT_EQ(game.soldier(2).sortieShots, c.sortieShots);
      EXPECT_EQ(game.soldier(1).sortieShots, 4);
      EXPECT_TRUE(
          showsText(23, 10, "  FIM DA BATALHA ! FIM DA BATALHA !        ( tecle BARRA )  ", 5));
    } else {
      EXPECT_EQ(next, Outcome::Hit) << c.rank;
      EXPECT_EQ(game.battle.turn, 1);
      EXPECT_EQ(game.soldier(2).sortieShots, 0);
      EXPECT_EQ(game.soldier(1).sortieShots, 0);
    }
  }
}

// The bonus depends on sortieShots being exactly 1. Rank goes from 1 to 3 and shields from 3 to 4.
TEST_F(PromotionTest, AFirstShotHitGivesTwoRanksAndAShield) {
  game.soldier(1).sortieShots = 1;
  EXPECT_EQ(awardHit(game), Outcome::Hit);
  EXPECT_EQ(game.soldier(1).rank, 3);
  EXPECT_EQ(game.soldier(1).firstShotHits, 1);
  EXPECT_EQ(game.soldier(1).shields, 4);
  EXPECT_TRUE(showsText(23, 12, " DE PRIMEIRA !!!  GANHOU 2 PROMOCOES !    ( tecle BARRA ) ", 3));
  EXPECT_TRUE(playedNotes());
}

TEST_F(PromotionTest, ALaterShotGivesOneRankAndNothingElse) {
  struct Case {
    int soldier;
    float column;
    const char* text;
    float colour;
  };
  // The text for soldier 2 has one blank fewer before the bracket and starts at column 43, so the
  // two strings cannot be merged.
  for (const Case c : {Case{1, 4, " PROMOCAO !!!     ( tecle BARRA ) ", 3},
                       Case{2, 43, " PROMOCAO !!!    ( tecle BARRA ) ", 9}}) {
    // Needed in each round, since the previous hit has passed the turn on.
    game.battle.turn = c.soldier;
    Soldier& soldier = game.soldier(c.soldier);
    soldier.rank = 4;
    soldier.sortieShots = 2;
    awardHit(game);
    EXPECT_EQ(soldier.rank, 5);
    EXPECT_EQ(soldier.firstShotHits, 0);
    EXPECT_EQ(soldier.shields, 3);
    EXPECT_TRUE(showsText(23, c.column, c.text, c.colour)) << c.soldier;
  }
}

// The wait after a hit goes on at a space, so presses left over from the flight could end it
// before the message is read. Discarding stops at the first other key, not when the queue is
// empty.
TEST_F(PromotionTest, SpacesPendingAtTheHitAreDiscarded) {
  for (const char* key : {" ", " ", "x", " "}) machine.keyboard.press(key);
  game.soldier(1).sortieShots = 2;
  awardHit(game);
  // The spaces and the first other key are gone; only the last space remains.
  EXPECT_EQ(machine.keyboard.pending(), 1u);
}

TEST_F(PromotionTest, ALossAtRankOneKeepsTheRankAndStillEndsTheSortie) {
  game.soldier(1).sortieShots = 3;
  game.soldier(2).sortieShots = 2;
  // Rank 1 is the floor: the rank stays, but the outcome, the cleared counters and the passed turn
  // are those of a real loss. The 10 is the colour of the message.
  EXPECT_EQ(losePromotion(game, 10, LossWording::Shot), Outcome::PromotionLost);
  EXPECT_EQ(game.soldier(1).rank, 1);
  EXPECT_EQ(game.soldier(1).rankLabel, "[1] SOLDADO ");
  EXPECT_EQ(game.soldier(1).sortieShots, 0);
  EXPECT_EQ(game.soldier(2).sortieShots, 0);
  EXPECT_EQ(game.battle.turn, 2);
  EXPECT_TRUE(showsText(23, 12, "  P E R D E U   U M A   P R O M O C A O !   tecle (BARRA) ", 10));
  // Fifteen rising tones of 51 to 65 Hz, 264 units together.
  std::vector<int> frequencies(15);
  std::iota(frequencies.begin(), frequencies.end(), 51);
  EXPECT_EQ(toneFrequencies(), frequencies);
  int units = 0;
  // Only the sum of the durations is fixed here, not how it is shared among the tones.
  for (const auto& entry : sounds.entries) units += entry.units;
  EXPECT_EQ(units, 264);
}

TEST_F(PromotionTest, TheHelicopterWordingOfALoss) {
  game.soldier(2).rank = 6;
  game.battle.turn = 2;
  losePromotion(game, 10, LossWording::Helicopter);
  EXPECT_EQ(game.soldier(2).rank, 5);
  // This wording is spelled with a cedilla, so the expected text needs converting to the screen's
  // code page; the wording for a shot is plain ASCII.
  EXPECT_TRUE(showsText(
      23, 12, toCodePage437("  P E R D E U   U M A  P R O M O Ç A O !    ( tecle BARRA )  "), 10));
}

TEST_F(PromotionTest, TheWaitsGoOnAtTheSpaceBar) {
  struct Case {
    std::vector<std::string> keys;
    // Chooses the wait under test; the space bar leads to the report after a won battle and to a
    // new sortie otherwise.
    bool battleEnd;
    Flow next;
  };
  // Other keys are read and ignored. In the last row R asks for a restart, n declines it, and the
  // space is still needed to go on.
  const Case cases[] = {
      {{"x", " "}, false, Flow::StartSortie},
      {{"x", " "}, true, Flow::BattleReport},
      {{std::string(1, keys::kEscape)}, false, Flow::ExitSequence},
      // A declined restart leaves the message and goes on waiting.
      {{"R", "n", " "}, false, Flow::StartSortie},
  };
  for (const Case& c : cases) {
    // Drawn again for each case, because the final check wants it intact after the wait, including
    // after a declined restart.
    showBarMessage(screen(), 9, 43, " PROMOCAO !!!    ( tecle BARRA ) ");
    for (const std::string& key : c.keys) machine.keyboard.press(key);
    EXPECT_EQ(c.battleEnd ? waitBattleEnd(game) : waitForNextSortie(game), c.next);
    // An empty queue proves that the wait read every key and did not return early.
    EXPECT_EQ(machine.keyboard.pending(), 0u);
    EXPECT_TRUE(showsText(23, 43, " PROMOCAO !!!    ( tecle BARRA ) ", 9));
  }
}

}  // namespace
}  // namespace zeva::testing
