/*
 * Checks how a jet is drawn, flown, crashed and shielded by reading back the fixture's screen,
 * keyboard queue and sound log. Most tests place a jet in the shared game state, draw it, and only
 * then let it act; drawing also fills the outline points stored in the jet. The position limits,
 * the fuel cost and the tones are pinned as exact numbers, so changing one of them in the combat
 * code shows up here.
 */
#include "combat/jet.h"

#include <cmath>

#include "combat_fixture.h"
#include "state/angles.h"

namespace zeva::testing {
namespace {

using JetTest = CombatTest;

// Screen y grows downward, so heading 90 points down: with size 16 the first outline point lies at
// (100, 216), which is also the nose pixel read below.
TEST_F(JetTest, OutlinePointsFollowTheHeadingAndSize) {
  game.jet(1).x = 100;
  game.jet(1).y = 200;
  game.jet(1).angle = 90;
  game.battle.jetSize = 16;
  drawJet(screen(), game.jet(1), game.battle.jetSize);
  // Directions relative to the heading and distances as shares of the size.
  const double directions[6] = {0, 160, 200, -130, 130, 0};
  // The sixth point lies on the heading at half the size: (100, 208) here.
  const double shares[6] = {1, 1, 1, 1, 1, 0.5};
  for (int i = 0; i < 6; ++i) {
    const double d = radiansOf(static_cast<float>(90 + directions[i]));
    EXPECT_NEAR(game.jet(1).outline[i].x, 100 + 16 * shares[i] * std::cos(d), 1e-3) << i;
    EXPECT_NEAR(game.jet(1).outline[i].y, 200 + 16 * shares[i] * std::sin(d), 1e-3) << i;
  }
  // Nose straight down, fuselage filled.
  EXPECT_EQ(screen().pixelAt(100, 216), 3);
  EXPECT_EQ(screen().pixelAt(100, 200), 3);
  EXPECT_EQ(screen().pixelAt(100, 218), 0);
}

// The whole screen is compared, so a single pixel left behind at the old position fails the test.
TEST_F(JetTest, RedrawAfterAOnePixelStepLooksLikeAFreshDrawing) {
  game.jet(2).x = 300;
  game.jet(2).angle = 200;
  drawJet(screen(), game.jet(2), game.battle.jetSize);
  game.jet(2).x -= 1;
  redrawJet(screen(), game.jet(2), game.battle.jetSize, game.battle.skyColour);
  // Saved before the clear, because both drawings use the same screen.
  const auto redrawn = screen().pixels();
  screen().clearScreen();
  drawJet(screen(), game.jet(2), game.battle.jetSize);
  EXPECT_TRUE(redrawn == screen().pixels());
}

TEST_F(JetTest, StepsStoppedAtALimitCostNothingButATurnStillSounds) {
  struct Case {
    int soldier;
    FlightStep step;
    float x, y, angle;
    bool sounds;
  };
  // Each row starts exactly on a limit: x 30 to 100 for soldier 1 and 540 to 610 for soldier 2, y
  // 70 to 330 for both, angles -90 to 90 and 90 to 270. A blocked step must leave position, angle
  // and fuel as they were; a blocked turn differs only in its 1000 Hz tone.
  const Case cases[] = {
      {1, FlightStep::MoveRight, 100, 200, 0, false},
      {1, FlightStep::MoveLeft, 30, 200, 0, false},
      {2, FlightStep::MoveLeft, 540, 200, 180, false},
      {2, FlightStep::MoveRight, 610, 200, 180, false},
      {1, FlightStep::Climb, 50, 70, 0, false},
      {2, FlightStep::Descend, 580, 330, 180, false},
      {1, FlightStep::TurnClockwise, 50, 200, 90, true},
      {1, FlightStep::TurnCounterclockwise, 50, 200, -90, true},
      {2, FlightStep::TurnClockwise, 580, 200, 270, true},
      {2, FlightStep::TurnCounterclockwise, 580, 200, 90, true},
  };
  for (const Case& c : cases) {
    Jet& jet = game.jet(c.soldier);
    jet.x = c.x, jet.y = c.y, jet.angle = c.angle, jet.fuel = 150;
    drawJet(screen(), game.jet(c.soldier), game.battle.jetSize);
    // The log grows across the cases, so it is emptied right before the step under test.
    sounds.entries.clear();
    EXPECT_EQ(flyJet(game, c.soldier, c.step), Outcome::TurnGoesOn);
    EXPECT_EQ(jet.x, c.x);
    EXPECT_EQ(jet.y, c.y);
    EXPECT_EQ(jet.angle, c.angle);
    EXPECT_EQ(jet.fuel, 150);
    EXPECT_EQ(toneFrequencies(), c.sounds ? std::vector<int>{1000} : std::vector<int>{})
        << static_cast<int>(c.step) << " soldier " << c.soldier;
  }
}

// Starts one pixel short of two limits, so both moves still count and cost one unit each, 150 to
// 148. The turn adds half a degree and costs nothing, yet all three steps sound.
TEST_F(JetTest, StepsUpToALimitCostFuelAndTurnsCostNone) {
  Jet& jet = game.jet(1);
  jet.x = 99;
  jet.y = 71;
  drawJet(screen(), game.jet(1), game.battle.jetSize);
  EXPECT_EQ(flyJet(game, 1, FlightStep::MoveRight), Outcome::TurnGoesOn);
  EXPECT_EQ(flyJet(game, 1, FlightStep::Climb), Outcome::TurnGoesOn);
  EXPECT_EQ(flyJet(game, 1, FlightStep::TurnClockwise), Outcome::TurnGoesOn);
  EXPECT_EQ(jet.x, 100);
  EXPECT_EQ(jet.y, 70);
  EXPECT_EQ(jet.angle, 0.5f);
  EXPECT_EQ(jet.fuel, 148);
  EXPECT_EQ(toneFrequencies(), (std::vector<int>{1000, 1000, 1000}));
}

TEST_F(JetTest, SilentWithTheSoundOff) {
  game.battle.soundFactor = 0;
  drawJet(screen(), game.jet(1), game.battle.jetSize);
  flyJet(game, 1, FlightStep::MoveRight);
  // Silence is judged by duration: a tone may still be logged, but with zero units.
  for (const auto& entry : sounds.entries) EXPECT_EQ(entry.units, 0);
}

TEST_F(JetTest, TheHundredAndFiftiethCostlyStepEmptiesTheTank) {
  game.soldier(1).rank = 3;
  game.soldier(1).rankLabel = "[3] SARGENTO ";
  game.battle.soundFactor = 0;
  drawJet(screen(), game.jet(1), game.battle.jetSize);
  // Right and left alternate so that x swings by one pixel and stays off the limits, where a step
  // would cost nothing. The 149 steps take 150 units down to 1.
  for (int i = 1; i < 150; ++i) {
    ASSERT_EQ(flyJet(game, 1, i % 2 ? FlightStep::MoveRight : FlightStep::MoveLeft),
              Outcome::TurnGoesOn)
        << i;
  }
  EXPECT_EQ(game.jet(1).fuel, 1);
  // The climb burns the last unit, which triggers the crash, the loss of a rank (3 to 2) and the
  // change of turn within this one call.
  EXPECT_EQ(flyJet(game, 1, FlightStep::Climb), Outcome::PromotionLost);
  EXPECT_EQ(game.jet(1).fuel, 0);
  // The message bar that follows covers the last pixel row of the text cells.
  EXPECT_TRUE(showsText(22, 30, "FIM DO COMBUSTIVEL !", 4, 15));
  // Twenty characters of 8 pixels from column 30 span x 232 to 391. All 160 pixels are red, which
  // letters alone could not give, so the bar owns this row.
  EXPECT_EQ(countColour(232, 351, 391, 351, 4), 160);
  EXPECT_EQ(game.soldier(1).rank, 2);
  EXPECT_EQ(game.battle.turn, 2);
  // The jet fell to the bottom and its angle is back at its start value.
  EXPECT_EQ(game.jet(1).y, 347);
  EXPECT_EQ(game.jet(1).angle, 0);
  EXPECT_EQ(game.soldier(1).lastShotAngle, 0);
}

TEST_F(JetTest, CrashSoundsAtEveryFifteenthHeight) {
  struct Case {
    float fromY;
    int firstHeight, lastHeight;
    float endY;
  };
  // The fall goes two pixels a step, so it meets only every second multiple of 15: from 100 the
  // even ones, 120 to 330, and from 101 the odd ones, 105 to 345. The start's parity also decides
  // whether it ends at 346 or 347.
  const Case cases[] = {{100, 120, 330, 346}, {101, 105, 345, 347}};
  for (const Case& c : cases) {
    sounds.entries.clear();
    game.jet(2).y = c.fromY;
    game.soldier(1).lastShotAngle = 12;
    game.soldier(2).lastShotAngle = 7;
    drawJet(screen(), game.jet(2), game.battle.jetSize);
    crashJet(game, 2);
    std::vector<int> expected;
    for (int i = c.firstHeight; i <= c.lastHeight; i += 30) expected.push_back(i + 1100);
    EXPECT_EQ(toneFrequencies(), expected) << c.fromY;
    EXPECT_EQ(game.jet(2).y, c.endY);
    // The angle takes the value of the height rather than adding to the old angle: the second case
    // starts with the 346 left by the first and ends at 347.
    EXPECT_EQ(game.jet(2).angle, c.endY);  // one degree per pixel of fall
  }
}

TEST_F(JetTest, ShieldFacesTheEnemy) {
  struct Case {
    int soldier;
    float x;
    // Sign that turns the same probes towards either enemy: for soldier 2 at x 570 the front is
    // read at 555 to 552 and the back at 585 to 588.
    float facingDx;
  };
  for (const Case c : {Case{1, 60, 1}, Case{2, 570, -1}}) {
    screen().clearScreen();
    sounds.entries.clear();
    game.jet(c.soldier).x = c.x;
    game.jet(c.soldier).y = 200;
    game.soldier(c.soldier).shields = 1;
    drawJet(screen(), game.jet(c.soldier), game.battle.jetSize);
    raiseShield(game, c.soldier);
    EXPECT_EQ(game.soldier(c.soldier).shields, 0);
    EXPECT_EQ(toneFrequencies(), (std::vector<int>{1200, 1600, 2000, 2400}));
    for (float r = 15; r <= 18; ++r) {
      EXPECT_EQ(screen().pixelAt(c.x + c.facingDx * r, 200), 5) << r;  // facing side
      EXPECT_EQ(screen().pixelAt(c.x, 200 - r), 5) << r;               // top
      EXPECT_EQ(screen().pixelAt(c.x - c.facingDx * r, 200), 0) << r;  // back
    }
  }
}

// The waiting key is consumed and the call ends there: no shield is spent, nothing sounds and
// nothing is drawn in the shield's colour.
TEST_F(JetTest, AWaitingEKeySwallowsTheShield) {
  drawJet(screen(), game.jet(1), game.battle.jetSize);
  machine.keyboard.press("E");
  raiseShield(game, 1);
  EXPECT_EQ(game.soldier(1).shields, 3);
  EXPECT_EQ(machine.keyboard.pending(), 0u);
  EXPECT_TRUE(sounds.entries.empty());
  EXPECT_EQ(countColour(0, 0, 639, 479, 5), 0);
}

}  // namespace
}  // namespace zeva::testing
