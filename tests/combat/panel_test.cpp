/*
 * Checks the instrument panel by reading text cells and pixels after drawing it. Two entry points
 * are compared: drawSoldierPanel paints one half in its active colours, while drawPanel paints
 * both halves and greys the one whose soldier is not passed as active. Soldier 1's active colour
 * is 3 and soldier 2's is 9, with 4 as the red of warnings and 8 as the grey. Several tests draw
 * twice without clearing, so the order of the drawings matters.
 */
#include "combat/panel.h"

#include "combat_fixture.h"

namespace zeva::testing {
namespace {

using PanelTest = CombatTest;

// The values 11 and 10 sit on either side of the threshold. Passing the other soldier as active
// then makes the same cells grey, even when the count is low.
TEST_F(PanelTest, FuelCountTurnsRedBelowElevenOnlyInTheActiveHalf) {
  struct Case {
    int soldier;
    float fuel;
    int column, activeColour;
  };
  for (const Case c :
       {Case{1, 11, 26, 3}, Case{1, 10, 26, 4}, Case{2, 11, 66, 9}, Case{2, 10, 66, 4}}) {
    game.jet(c.soldier).fuel = c.fuel;
    // The cast to int keeps the text at "11"; a float would give "11.000000".
    const std::string text = "comb= " + std::to_string(static_cast<int>(c.fuel)) + " ";
    drawSoldierPanel(screen(), game.battle, c.soldier, game.soldier(c.soldier),
                     game.jet(c.soldier));
    EXPECT_TRUE(showsText(28, c.column, text, c.activeColour)) << c.soldier << " " << c.fuel;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, SoldierNumber(c.soldier).other());
    EXPECT_TRUE(showsText(28, c.column, text, 8)) << c.soldier << " " << c.fuel;
  }
}

TEST_F(PanelTest, AngleValueIsRedWhileTheNosePointsDown) {
  struct Case {
    int soldier;
    float angle;
    int column, colour;
    const char* shown;
  };
  // The shown value is the distance from the level heading, 0 or 180, without sign or leading
  // zero, so 179.5 and 180.5 both read .5 and only the colour tells them apart. The downward side
  // is above 0 for soldier 1 but below 180 for soldier 2.
  const Case cases[] = {
      {1, 0.5f, 11, 4, " .5  "},   {1, -0.5f, 11, 3, " .5  "}, {2, 179.5f, 50, 4, " .5  "},
      {2, 180.5f, 50, 9, " .5  "}, {1, 90, 11, 4, " 90  "},    {2, 270, 50, 9, " 90  "},
  };
  for (const Case& c : cases) {
    game.jet(c.soldier).angle = c.angle;
    drawSoldierPanel(screen(), game.battle, c.soldier, game.soldier(c.soldier),
                     game.jet(c.soldier));
    EXPECT_TRUE(showsText(26, c.column, c.shown, c.colour)) << c.soldier << " " << c.angle;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, SoldierNumber(c.soldier).other());
    EXPECT_TRUE(showsText(26, c.column, c.shown, 8)) << c.soldier << " " << c.angle;
  }
}

TEST_F(PanelTest, RankSquaresCountTheRankAndATwelfthStandsRightOfTheRow) {
  struct Case {
    int soldier;
    float rank;
    int firstX, colour;
  };
  for (const Case c : {Case{1, 3, 19, 3}, Case{2, 12, 330, 9}, Case{1, 12, 19, 3}}) {
    screen().clearScreen();
    game.soldier(c.soldier).rank = c.rank;
    drawSoldierPanel(screen(), game.battle, c.soldier, game.soldier(c.soldier),
                     game.jet(c.soldier));
    for (int i = 1; i <= 12; ++i) {
      const int x = c.firstX + 8 * (i - 1);
      // Eleven places are always visible, grey when not earned; the twelfth stays black unless
      // earned. With rank 3, soldier 1 has coloured squares at x 19, 27 and 35, grey ones from 43
      // to 99 and nothing at 107.
      const int expected = i <= c.rank ? c.colour : i <= 11 ? 8 : 0;
      // Each square is solid, 4 by 4.
      EXPECT_EQ(countColour(x, 378, x + 3, 381, expected), 16) << c.soldier << " square " << i;
    }
  }
}

TEST_F(PanelTest, TheInactiveGaugeShowsAGreyLevelUnderTheRedLeftAboveIt) {
  game.jet(1).fuel = 60;  // the level reaches 443 - 60 * 0.34 = 422.6
  drawSoldierPanel(screen(), game.battle, 1, game.soldier(1), game.jet(1));
  EXPECT_EQ(screen().pixelAt(293, 430), 3);
  EXPECT_EQ(screen().pixelAt(293, 400), 4);
  // The screen is not cleared first, so this drawing lands on top of the active one.
  drawPanel(screen(), game.battle, game.soldiers, game.jets, 2);
  EXPECT_EQ(screen().pixelAt(293, 430), 8);
  // The level of 422.6 falls between two rows: 423 is the first grey one and 422 is still red.
  EXPECT_EQ(screen().pixelAt(293, 423), 8);
  EXPECT_EQ(screen().pixelAt(293, 422), 4);
  EXPECT_EQ(screen().pixelAt(293, 400), 4);
  // Half of the 150 units would reach 443 - 75 * 0.34 = 417.5. The mark is above the present
  // level, yet it shows grey within the red.
  EXPECT_EQ(screen().pixelAt(293, 417), 8);  // the half-tank mark
}

TEST_F(PanelTest, OnlyTheActiveHalfHasAGunSightAndTheStartTime) {
  game.battle.startTime = "09:15:00";
  drawPanel(screen(), game.battle, game.soldiers, game.jets, 1);
  EXPECT_TRUE(showsText(1, 71, " 09:15:00 ", 8));
  EXPECT_EQ(screen().pixelAt(160 + 16, 422), 7);
  EXPECT_EQ(screen().pixelAt(160, 422 - 8), 7);
  // The same two kinds of probe around the other half's centre, x 472, must find black.
  EXPECT_EQ(screen().pixelAt(472 + 16, 422), 0);
  EXPECT_EQ(screen().pixelAt(472, 430), 0);
}

TEST_F(PanelTest, AHelicopterIconWarnsOfADueAttack) {
  struct Case {
    int soldier;
    HelicopterMode mode;
    int rotorX, colour;
  };
  // A pixel of the rotor blade, clear of the gun sight.
  for (const Case c :
       {Case{1, HelicopterMode::Steady, 165, 3}, Case{1, HelicopterMode::Jerky, 165, 4},
        Case{2, HelicopterMode::Steady, 465, 9}, Case{2, HelicopterMode::Jerky, 465, 4}}) {
    screen().clearScreen();
    // The helicopter arrays are indexed from the soldier's index, not from his number.
    const std::size_t i = SoldierNumber(c.soldier).index();
    game.battle.heliPhase[i] = HelicopterPhase::ReadDie;
    game.battle.heliRoll[i] = 1;
    game.battle.heliMode[i] = c.mode;
    // Drawn before the active version because nothing is cleared in between: an icon already on
    // the screen would hide a failure here.
    drawPanel(screen(), game.battle, game.soldiers, game.jets,
              SoldierNumber(c.soldier).other());  // not for the inactive half
    EXPECT_EQ(screen().pixelAt(c.rotorX, 414), 0) << c.soldier;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, c.soldier);
    // The mode picks the colour: the soldier's own for Steady, red for Jerky.
    EXPECT_EQ(screen().pixelAt(c.rotorX, 414), c.colour)
        << c.soldier << " mode " << static_cast<int>(c.mode);
    // Not due: rolled something else, or the roll not yet thrown this round.
    screen().clearScreen();
    game.battle.heliRoll[i] = 2;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, c.soldier);
    EXPECT_EQ(screen().pixelAt(c.rotorX, 414), 0) << c.soldier;
    // The roll is due again, so the phase alone must keep the icon away.
    game.battle.heliRoll[i] = 1;
    game.battle.heliPhase[i] = HelicopterPhase::ThrowDie;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, c.soldier);
    EXPECT_EQ(screen().pixelAt(c.rotorX, 414), 0) << c.soldier;
  }
}

}  // namespace
}  // namespace zeva::testing
