/*
 * Sets fuel, angle, rank or helicopter state directly in the game, draws the panel and reads the
 * result back from the screen as text and single pixels. drawSoldierPanel paints one half in its
 * active colours, while drawPanel paints both halves and takes the soldier in turn, so naming the
 * other soldier gives the inactive look. Several tests call the two in that order without clearing
 * the screen, so the grey text must also cover the coloured text beneath it. Cases in a loop share
 * one game, and whatever a case sets stays set for the next.
 */
#include "combat/panel.h"

#include "combat_fixture.h"
#include "machine/palette.h"
#include "state/colour_roles.h"

namespace zeva::testing {
namespace {

using PanelTest = CombatTest;

// Where the tests look in each soldier's half of the panel.
struct HalfOfPanel {
  int angleColumn;   // the value of the angle, on the angle row
  int fuelColumn;    // "comb=", on the counts row
  int firstSquareX;  // the first rank square, at the squares' top
  int sightX;        // the gun sight's centre, at the sight's height
  // At 8 pixels above the sight's centre, 165 is about 9.4 pixels from (160, 422) and 465 about
  // 10.6 from (472, 422), so both points fall between the circles of radius 8 and 16.
  int rotorX;        // a pixel of the helicopter icon's rotor, clear of the gun sight
};
// The first two numbers of each half are text columns for showsText; the other three are pixel
// positions for pixelAt and countColour.
constexpr HalfOfPanel kHalves[2] = {{11, 26, 19, 160, 165}, {50, 66, 330, 472, 465}};
constexpr int kAngleRow = 26, kCountsRow = 28;
constexpr int kRankSquaresTop = 378;
constexpr int kSightY = 422, kRotorY = 414;
constexpr int kGaugeX = 293;  // in soldier 1's fuel gauge

// Soldiers count from 1 but the table from 0, so index() makes the step between them.
const HalfOfPanel& halfOf(SoldierNumber soldier) { return kHalves[soldier.index()]; }

constexpr int kGrey = colour::kDarkGrey;
constexpr int kRed = colour::kRed;
constexpr int kCyan = role::jetColourOf(kSoldier1);
constexpr int kLightBlue = role::jetColourOf(kSoldier2);

// The limit lies between the two values tested: 11 keeps the jet's colour and 10 is red. In the
// inactive half even 10 is grey.
TEST_F(PanelTest, FuelCountTurnsRedBelowElevenOnlyInTheActiveHalf) {
  struct Case {
    int soldier;
    float fuel;
    int activeColour;
  };
  for (const Case c :
       {Case{1, 11, kCyan}, Case{1, 10, kRed}, Case{2, 11, kLightBlue}, Case{2, 10, kRed}}) {
    game.jet(c.soldier).fuel = c.fuel;
    // The cast drops the decimals that std::to_string would print for a float, giving "comb= 10 ".
    const std::string text = "comb= " + std::to_string(static_cast<int>(c.fuel)) + " ";
    const int column = halfOf(c.soldier).fuelColumn;
    drawSoldierPanel(screen(), game.battle, c.soldier, game.soldier(c.soldier),
                     game.jet(c.soldier));
    EXPECT_TRUE(showsText(kCountsRow, column, text, c.activeColour)) << c.soldier << " " << c.fuel;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, SoldierNumber(c.soldier).other());
    EXPECT_TRUE(showsText(kCountsRow, column, text, kGrey)) << c.soldier << " " << c.fuel;
  }
}

TEST_F(PanelTest, AngleValueIsRedWhileTheNosePointsDown) {
  struct Case {
    int soldier;
    float angle;
    int colour;
    const char* shown;
  };
  const Case cases[] = {
      {1, 0.5f, kRed, " .5  "},         {1, -0.5f, kCyan, " .5  "}, {2, 179.5f, kRed, " .5  "},
      {2, 180.5f, kLightBlue, " .5  "}, {1, 90, kRed, " 90  "},     {2, 270, kLightBlue, " 90  "},
  };
  for (const Case& c : cases) {
    game.jet(c.soldier).angle = c.angle;
    const int column = halfOf(c.soldier).angleColumn;
    drawSoldierPanel(screen(), game.battle, c.soldier, game.soldier(c.soldier),
                     game.jet(c.soldier));
    EXPECT_TRUE(showsText(kAngleRow, column, c.shown, c.colour)) << c.soldier << " " << c.angle;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, SoldierNumber(c.soldier).other());
    EXPECT_TRUE(showsText(kAngleRow, column, c.shown, kGrey)) << c.soldier << " " << c.angle;
  }
}

TEST_F(PanelTest, RankSquaresCountTheRankAndATwelfthStandsRightOfTheRow) {
  struct Case {
    int soldier;
    float rank;
    int colour;
  };
  for (const Case c : {Case{1, 3, kCyan}, Case{2, 12, kLightBlue}, Case{1, 12, kCyan}}) {
    screen().clearScreen();
    game.soldier(c.soldier).rank = c.rank;
    drawSoldierPanel(screen(), game.battle, c.soldier, game.soldier(c.soldier),
                     game.jet(c.soldier));
    for (int i = 1; i <= 12; ++i) {
      const int x = halfOf(c.soldier).firstSquareX + 8 * (i - 1);
      // With rank 3, squares 1 to 3 have the jet's colour, 4 to 11 are grey and the place of the
      // twelfth stays black. That place is filled only at rank 12.
      const int expected = i <= c.rank ? c.colour : i <= 11 ? kGrey : colour::kBlack;
      // Each square is solid, 4 by 4.
      EXPECT_EQ(countColour(x, kRankSquaresTop, x + 3, kRankSquaresTop + 3, expected), 16)
          << c.soldier << " square " << i;
    }
  }
}

// Height 400 stands for about 126 units of fuel, so with 60 left it lies in the used part.
TEST_F(PanelTest, TheInactiveGaugeShowsAGreyLevelUnderTheRedLeftAboveIt) {
  game.jet(1).fuel = 60;  // the level reaches 443 - 60 * 0.34 = 422.6
  drawSoldierPanel(screen(), game.battle, 1, game.soldier(1), game.jet(1));
  EXPECT_EQ(screen().pixelAt(kGaugeX, 430), kCyan);
  EXPECT_EQ(screen().pixelAt(kGaugeX, 400), kRed);
  drawPanel(screen(), game.battle, game.soldiers, game.jets, 2);
  EXPECT_EQ(screen().pixelAt(kGaugeX, 430), kGrey);
  EXPECT_EQ(screen().pixelAt(kGaugeX, 423), kGrey);
  EXPECT_EQ(screen().pixelAt(kGaugeX, 422), kRed);
  EXPECT_EQ(screen().pixelAt(kGaugeX, 400), kRed);
  // Half of a 150 tank is 75, and 443 - 75 * 0.34 = 417.5. With 60 left the mark lies above the
  // level, where it must show against the red.
  EXPECT_EQ(screen().pixelAt(kGaugeX, 417), kGrey);  // the half-tank mark
}

TEST_F(PanelTest, OnlyTheActiveHalfHasAGunSightAndTheStartTime) {
  game.battle.startTime = "09:15:00";
  drawPanel(screen(), game.battle, game.soldiers, game.jets, 1);
  EXPECT_TRUE(showsText(1, 71, " 09:15:00 ", kGrey));
  const int active = halfOf(kSoldier1).sightX, inactive = halfOf(kSoldier2).sightX;
  EXPECT_EQ(screen().pixelAt(active + 16, kSightY), colour::kLightGrey);  // the outer circle
  EXPECT_EQ(screen().pixelAt(active, kSightY - 8), colour::kLightGrey);   // the inner one
  // drawPanel leaves this box empty; the sight seen there during play comes from the start of the
  // turn.
  EXPECT_EQ(screen().pixelAt(inactive + 16, kSightY), colour::kBlack);
  EXPECT_EQ(screen().pixelAt(inactive, kSightY + 8), colour::kBlack);
}

// An attack is due when the phase is ReadDie and the roll is 1; both are needed. The mode only
// picks the colour: the jet's own for Steady, red for Jerky.
TEST_F(PanelTest, AHelicopterIconWarnsOfADueAttack) {
  struct Case {
    int soldier;
    HelicopterMode mode;
    int colour;
  };
  for (const Case c :
       {Case{1, HelicopterMode::Steady, kCyan}, Case{1, HelicopterMode::Jerky, kRed},
        Case{2, HelicopterMode::Steady, kLightBlue}, Case{2, HelicopterMode::Jerky, kRed}}) {
    screen().clearScreen();
    const std::size_t i = SoldierNumber(c.soldier).index();
    const int rotorX = halfOf(c.soldier).rotorX;
    game.battle.heliPhase[i] = HelicopterPhase::ReadDie;
    game.battle.heliRoll[i] = 1;
    game.battle.heliMode[i] = c.mode;
    // The inactive draw comes first, on a cleared screen, so no icon from the active draw can be
    // mistaken for one of its own.
    drawPanel(screen(), game.battle, game.soldiers, game.jets,
              SoldierNumber(c.soldier).other());  // not for the inactive half
    EXPECT_EQ(screen().pixelAt(rotorX, kRotorY), colour::kBlack) << c.soldier;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, c.soldier);
    EXPECT_EQ(screen().pixelAt(rotorX, kRotorY), c.colour)
        << c.soldier << " mode " << static_cast<int>(c.mode);
    // Not due: rolled something else, or the roll not yet thrown this round.
    screen().clearScreen();
    game.battle.heliRoll[i] = 2;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, c.soldier);
    EXPECT_EQ(screen().pixelAt(rotorX, kRotorY), colour::kBlack) << c.soldier;
    game.battle.heliRoll[i] = 1;
    // A roll of 1 left from an earlier round does not count once the phase is back at ThrowDie.
    game.battle.heliPhase[i] = HelicopterPhase::ThrowDie;
    drawPanel(screen(), game.battle, game.soldiers, game.jets, c.soldier);
    EXPECT_EQ(screen().pixelAt(rotorX, kRotorY), colour::kBlack) << c.soldier;
  }
}

}  // namespace
}  // namespace zeva::testing
