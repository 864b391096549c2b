/*
 * Checks the figures and wording of the report at the end of a battle. The soldier holding
 * battle.turn counts as the winner and is shown in his own colour, 3 or 9, while the loser's
 * column is in 7. Soldier 1's values start at column 28 and soldier 2's at 52. Tests set rank and
 * total shots, draw the report through battleReport or showBattleReport, and compare the text
 * cells.
 */
#include "combat/report.h"

#include <algorithm>
#include <string>

#include "combat_fixture.h"
#include "game/flow.h"
#include "machine/codepage.h"

namespace zeva::testing {
namespace {

class ReportTest : public CombatTest {
 protected:
  // The label fits only ranks 2 and above 10; tests using other ranks must not check it.
  void setSoldier(int number, float rank, float totalShots) {
    game.soldier(number).rank = rank;
    game.soldier(number).rankLabel = rank > 10 ? "[11] MARECHAL DO AR " : "[2] CABO ";
    game.soldier(number).totalShots = totalShots;
  }
};

TEST_F(ReportTest, PrecisionIsCutToFiveCharactersNeverRounded) {
  struct Case {
    float rank, shots;
    const char* shown;
  };
  // The value is 100 * (rank - 1) / shots, cut to five characters with its leading blank: rank 4
  // with 9 shots gives 33.333 and shows " 33.3", rank 5 with 3 shots gives 133.333 and keeps a
  // bare point.
  const Case cases[] =
      {
          {4, 9, " 33.3 %"}, {3, 3, " 66.6 %"},   {11, 10, " 100 %"},
          {1, 7, " 0 %"},    {2, 300, " .333 %"}, {5, 3, " 133. %"},
          {11, 5, " 200 %"}, {1, 0, " 0 %"},  // never fired: 0 of 0 shows as nothing hit
      };
  for (const Case& c : cases) {
    // Results differ in length, so digits of an earlier case could spoil the check for trailing
    // blanks.
    screen().clearScreen();
    setSoldier(1, c.rank, c.shots);
    setSoldier(2, 1, 1);
    game.battle.turn = 2;
    EXPECT_EQ(battleReport(game), Flow::EndMenu);
    // The trailing blanks make sure nothing longer was written.
    EXPECT_TRUE(showsText(8, 28, std::string(c.shown) + "   ", 7)) << c.shown;
  }
}

TEST_F(ReportTest, ARankOfTwelveIsShownAsEleven) {
  setSoldier(1, 12, 4);
  game.soldier(1).firstShotHits = 1;
  setSoldier(2, 5, 8);
  game.battle.turn = 1;
  battleReport(game);
  // The report lowers the stored rank itself, and the figures follow from 11: 10 promotions, and
  // 100 as the classification.
  EXPECT_EQ(game.soldier(1).rank, 11);
  EXPECT_TRUE(showsText(5, 28, " [11] MARECHAL DO AR ", 3));
  EXPECT_TRUE(showsText(8, 28, " 250 %", 3));  // 10 promotions in 4 shots
  EXPECT_TRUE(showsText(9, 28, " 10 ", 3));
  EXPECT_TRUE(showsText(11, 28, " 100  %", 3));
  EXPECT_TRUE(showsText(13, 28, " EXCELENTE ", 3));
  // The loser's column is grey.
  EXPECT_TRUE(showsText(9, 52, " 4 ", 7));
  EXPECT_TRUE(showsText(13, 52, " REGULAR ", 7));
  EXPECT_TRUE(showsText(2, 8, " TIROS: 12 ", 8));
}

TEST_F(ReportTest, RatingFollowsTheRank) {
  // Indexed by rank, so entry 0 is only a filler.
  const char* ratings[12] = {"",        "PESSIMO", "PESSIMO", "PESSIMO", "REGULAR", "REGULAR",
                             "REGULAR", "BOM",     "BOM",     "OTIMO",   "OTIMO",   "EXCELENTE"};
  for (float rank = 1; rank <= 11; ++rank) {
    screen().clearScreen();
    setSoldier(2, rank, 20);
    game.battle.turn = 2;
    showBattleReport(game);
    const std::string rating = std::string(" ") + ratings[static_cast<int>(rank)] + " ";
    EXPECT_TRUE(showsText(13, 52, rating, 9)) << rank;
    // The classification has the trailing blank of the number and the leading one of " %".
    const std::string classification = " " + std::to_string(10 * (static_cast<int>(rank) - 1));
    // Each rank above the first adds ten points: rank 1 shows 0 and rank 11 shows 100.
    EXPECT_TRUE(showsText(11, 52, classification + "  %", 9)) << rank;
  }
}

TEST_F(ReportTest, WinnerLineAndTheLosersFate) {
  setSoldier(1, 3, 6);
  setSoldier(2, 11, 9);
  game.battle.turn = 2;
  showBattleReport(game);
  EXPECT_TRUE(
      showsText(16, 10, toCodePage437("BIA tornou-se o senhor de nosso amado espaço !!!"), 9));
  EXPECT_TRUE(showsText(18, 10, "ANA ", 7));
  EXPECT_TRUE(showsText(4, 28, " ANA", 7));
  EXPECT_TRUE(showsText(4, 52, " BIA", 9));
  // The fate on row 19 is one of the ten, drawn after a reseed from the clock.
  const std::string fate = pickLoserFate(machine);
  // Picking again gives the same line only while the clock reads as it did during the report,
  // because the reseed then repeats the draw.
  EXPECT_TRUE(showsText(19, 10, fate, 7));
  EXPECT_TRUE(playedNotes());
}

}  // namespace
}  // namespace zeva::testing
