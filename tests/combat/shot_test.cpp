#include "combat/shot.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "combat/jet.h"
#include "combat_fixture.h"
#include "state/angles.h"

namespace zeva::testing {
namespace {

class ShotTest : public CombatTest {
 protected:
  ShotTest() {
    game.jet(1).y = 200;
    game.jet(2).y = 200;
    drawJet(screen(), game.jet(1), game.battle.jetSize);
    drawJet(screen(), game.jet(2), game.battle.jetSize);
    sounds.entries.clear();
  }
};

TEST_F(ShotTest, LevelShotOfSoldierOneFliesAtTheJetsHeight) {
  screen().clearScreen();  // nothing to hit
  EXPECT_EQ(fireShot(game, 1), Outcome::TurnPassed);
  const std::vector<int> tones = toneFrequencies();
  // From x 69 (six pixels past the nose) to the edge at 629.
  ASSERT_EQ(tones.size(), 561u);
  for (int frequency : tones) ASSERT_EQ(frequency, 1100);
  EXPECT_EQ(game.battle.turn, 2);
  EXPECT_EQ(game.soldier(1).sortieShots, 1);
  EXPECT_EQ(game.soldier(1).totalShots, 1);
  EXPECT_EQ(countColour(0, 0, 639, 479, 12), 0);  // the trail is wiped
}

TEST_F(ShotTest, LevelShotOfSoldierTwoSinksByAboutOnePixel) {
  screen().clearScreen();
  game.battle.turn = 2;
  game.jet(2).angle = 180;
  EXPECT_EQ(fireShot(game, 2), Outcome::TurnPassed);
  const std::vector<int> tones = toneFrequencies();
  ASSERT_EQ(tones.size(), 552u);  // from x 561 down to the edge at 10
  EXPECT_EQ(tones.front(), 1100);
  EXPECT_EQ(tones.back(), 1101);
  EXPECT_EQ(game.battle.turn, 1);
  EXPECT_EQ(game.soldier(2).lastShotAngle, 0);
}

TEST_F(ShotTest, TheAngleOfTheShotIsRecordedAsShown) {
  screen().clearScreen();
  game.jet(2).angle = 200;
  fireShot(game, 2);
  EXPECT_EQ(game.soldier(2).lastShotAngle, 20);
}

TEST_F(ShotTest, CloudsSurviveTheTrailAndOtherColoursTurnToSky) {
  screen().clearScreen();
  screen().plot(200, 200, 15);
  screen().plot(250, 200, 8);
  screen().plot(300, 200, 4);
  screen().plot(350, 200, 1);
  fireShot(game, 1);
  EXPECT_EQ(screen().pixelAt(200, 200), 15);
  EXPECT_EQ(screen().pixelAt(250, 200), 8);
  EXPECT_EQ(screen().pixelAt(300, 200), 0);
  EXPECT_EQ(screen().pixelAt(350, 200), 0);
}

TEST_F(ShotTest, SceneryStopsTheShotWithACraterAndPassesTheTurn) {
  struct Case {
    int soldier;
    float blockX1, blockX2;
    int centreX;  // one pixel short of the struck one
  };
  for (const Case c : {Case{1, 300, 320, 301}, Case{2, 280, 300, 299}}) {
    screen().clearScreen();
    sounds.entries.clear();
    game.battle.turn = c.soldier;
    game.battle.craterRadius = 5;
    fillBox(c.blockX1, 190, c.blockX2, 210, 7);
    EXPECT_EQ(fireShot(game, c.soldier), Outcome::TurnPassed);
    EXPECT_EQ(game.battle.turn, SoldierNumber(c.soldier).other());
    // The red rings of radius 5 around the crater's centre.
    EXPECT_EQ(screen().pixelAt(c.centreX - 5, 200), 4) << c.soldier;
    EXPECT_EQ(screen().pixelAt(c.centreX + 5, 200), 4) << c.soldier;
    EXPECT_EQ(screen().pixelAt(c.centreX, 195), 4) << c.soldier;
    EXPECT_EQ(screen().pixelAt(c.centreX, 205), 4) << c.soldier;
    EXPECT_NE(screen().pixelAt(c.centreX - 6, 200), 4) << c.soldier;
    EXPECT_NE(screen().pixelAt(c.centreX + 6, 200), 4) << c.soldier;
    const std::vector<int> tones = toneFrequencies();
    const std::vector<int> crater = {350, 450, 550, 650, 750, 450, 400, 350, 300, 250};
    ASSERT_GE(tones.size(), crater.size());
    EXPECT_TRUE(std::equal(crater.begin(), crater.end(), tones.end() - 10));
    EXPECT_EQ(countColour(0, 0, 639, 479, 12), 0);
  }
}

TEST_F(ShotTest, FirstShotOnTheEnemyPromotesTwice) {
  game.soldier(2).lastShotAngle = 7;
  EXPECT_EQ(fireShot(game, 1), Outcome::Hit);
  const Soldier& shooter = game.soldier(1);
  EXPECT_EQ(shooter.rank, 3);
  EXPECT_EQ(shooter.rankLabel, "[3] SARGENTO ");
  EXPECT_EQ(shooter.shields, 4);
  EXPECT_EQ(shooter.firstShotHits, 1);
  EXPECT_EQ(shooter.sortieShots, 0);
  EXPECT_EQ(shooter.totalShots, 1);
  EXPECT_EQ(game.battle.turn, 2);
  EXPECT_EQ(game.jet(2).y, 346);  // fell from 200 in steps of 2
  // Both jets are level again and no shot angle shows.
  EXPECT_EQ(game.jet(1).angle, 0);
  EXPECT_EQ(game.jet(2).angle, 180);
  EXPECT_EQ(game.soldier(1).lastShotAngle, 0);
  EXPECT_EQ(game.soldier(2).lastShotAngle, 0);
  // The explosion's rings rise from 665 Hz, the first sound after the flight.
  const std::vector<int> tones = toneFrequencies();
  const auto rings = std::find(tones.begin(), tones.end(), 665);
  ASSERT_NE(rings, tones.end());
  EXPECT_EQ(*(rings + 12), 15 * 61 + 650);
  EXPECT_EQ(*(rings + 13), 1500 - 15);
  EXPECT_TRUE(playedNotes());
}

TEST_F(ShotTest, APlainHitWithALaterShotPromotesOnce) {
  game.soldier(1).sortieShots = 2;
  EXPECT_EQ(fireShot(game, 1), Outcome::Hit);
  EXPECT_EQ(game.soldier(1).rank, 2);
  EXPECT_EQ(game.soldier(1).firstShotHits, 0);
  EXPECT_EQ(game.soldier(1).shields, 3);
}

TEST_F(ShotTest, AParatrooperCostsAPromotion) {
  game.soldier(1).rank = 4;
  fillBox(300, 195, 303, 205, 10);
  EXPECT_EQ(fireShot(game, 1), Outcome::PromotionLost);
  EXPECT_EQ(game.soldier(1).rank, 3);
  EXPECT_EQ(game.soldier(1).sortieShots, 0);
  EXPECT_EQ(game.battle.turn, 2);
  EXPECT_EQ(game.jet(2).y, 200);  // no jet falls
  const std::vector<int> tones = toneFrequencies();
  EXPECT_EQ(tones.back(), 65);
}

TEST_F(ShotTest, PendingEnterKeysAreDropped) {
  screen().clearScreen();
  for (int i = 0; i < 3; ++i) machine.keyboard.press(std::string(1, keys::kEnter));
  machine.keyboard.press("x");
  machine.keyboard.press(".");
  fireShot(game, 1);
  EXPECT_EQ(machine.keyboard.pending(), 1u);  // only the key after the first other one
}

TEST_F(ShotTest, AShotOffTheTopIsMirroredBackDown) {
  screen().clearScreen();
  // From (50, 70) at -45 degrees the shot leaves the band at a height near 20.3.
  game.jet(1).y = 70;
  game.jet(1).angle = -45;
  EXPECT_EQ(fireShot(game, 1), Outcome::TurnPassed);
  const double d = radiansOf(-45), theta = -45 * kHalfTurn / 180;
  const double y0 = 70 + std::sin(d) * 18;
  int exitStep = 1;
  while (y0 + std::tan(theta) * exitStep >= 21) ++exitStep;
  const double exitY = y0 + std::tan(theta) * exitStep;
  const std::vector<int> tones = toneFrequencies();
  ASSERT_GT(tones.size(), static_cast<std::size_t>(exitStep));
  // The first segment sounded exitStep - 1 tones; the second comes down from 41 - exitY.
  EXPECT_EQ(tones[exitStep - 1], std::lround(std::tan(-theta) - exitY + 41 + 900));
  EXPECT_EQ(tones[exitStep], std::lround(2 * std::tan(-theta) - exitY + 41 + 900));
  EXPECT_EQ(game.battle.turn, 2);
  EXPECT_EQ(countColour(0, 0, 639, 479, 12), 0);
}

TEST_F(ShotTest, AShotOffTheBottomClimbsBackFromItsExitHeight) {
  screen().clearScreen();
  game.jet(1).y = 330;
  game.jet(1).angle = 45;
  EXPECT_EQ(fireShot(game, 1), Outcome::TurnPassed);
  const double d = radiansOf(45), theta = 45 * kHalfTurn / 180;
  const double y0 = 330 + std::sin(d) * 18;
  int exitStep = 1;
  while (y0 + std::tan(theta) * exitStep <= 350) ++exitStep;
  const double exitY = y0 + std::tan(theta) * exitStep;
  const std::vector<int> tones = toneFrequencies();
  ASSERT_GT(tones.size(), static_cast<std::size_t>(exitStep));
  EXPECT_EQ(tones[exitStep - 1], std::lround(std::tan(-theta) + exitY + 900));
  EXPECT_EQ(countColour(0, 0, 639, 479, 12), 0);
}

TEST_F(ShotTest, TheTrailKeepsTheLastShotsColourUntilItMeetsSky) {
  // Blue is crossed without changing the trail colour, and a hit leaves the trail.
  game.shot.trailColour = 15;
  fillBox(66, 195, 120, 205, 1);
  EXPECT_EQ(fireShot(game, 1), Outcome::Hit);
  EXPECT_EQ(screen().pixelAt(100, 200), 15);
  EXPECT_EQ(screen().pixelAt(100, 201), 1);
  EXPECT_EQ(screen().pixelAt(200, 200), 12);
}

TEST_F(ShotTest, EveryObstacleColourStopsTheShotWithACrater) {
  for (const float colour : {2, 5, 6, 7, 11, 13, 14}) {
    screen().clearScreen();
    sounds.entries.clear();
    game.battle.turn = 1;
    fillBox(300, 190, 320, 210, colour);
    EXPECT_EQ(fireShot(game, 1), Outcome::TurnPassed) << colour;
    EXPECT_GT(countColour(290, 190, 310, 210, 4), 0) << colour;
  }
}

// The red extent of the crater, from its leftmost to its rightmost red pixel.
std::pair<int, int> redExtent(const Screen& screen) {
  int left = 640, right = -1;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (screen.pixelAt(x, y) == 4) left = std::min(left, x), right = std::max(right, x);
    }
  }
  return {left, right};
}

TEST_F(ShotTest, ACraterAfterTheBounceSitsShortOfTheStruckPixel) {
  struct Case {
    int soldier;
    float jetX, angle;
    float wallX1, wallX2;
    int centreX;  // the struck pixel is at x 300
  };
  for (const Case c : {Case{1, 50, -45, 300, 400, 298}, Case{2, 580, 225, 200, 300, 299}}) {
    screen().clearScreen();
    game.battle.turn = c.soldier;
    game.jet(c.soldier).x = c.jetX;
    game.jet(c.soldier).y = 70;
    game.jet(c.soldier).angle = c.angle;
    fillBox(c.wallX1, 21, c.wallX2, 350, 7);
    EXPECT_EQ(fireShot(game, c.soldier), Outcome::TurnPassed);
    EXPECT_EQ(game.shot.segment, ShotSegment::Second) << c.soldier;
    EXPECT_EQ(redExtent(screen()), std::pair(c.centreX - 5, c.centreX + 5)) << c.soldier;
  }
}

TEST_F(ShotTest, AStepPastTheBandStillMeetsWhatLiesThere) {
  // A steep shot's step lands below the band before the band is tested. In the first
  // segment that gives a crater there; after the bounce the wipe ends the shot first.
  struct Case {
    float y, angle;
    bool crater;
  };
  for (const Case c : {Case{330, 60, true}, Case{40, -60, false}}) {
    screen().clearScreen();
    game.battle.turn = 1;
    game.jet(1).y = c.y;
    game.jet(1).angle = c.angle;
    fillBox(0, 351, 639, 368, 7);
    EXPECT_EQ(fireShot(game, 1), Outcome::TurnPassed);
    EXPECT_EQ(game.battle.turn, 2);
    EXPECT_EQ(game.shot.segment, c.crater ? ShotSegment::First : ShotSegment::Second);
    EXPECT_EQ(countColour(0, 340, 639, 380, 4) > 0, c.crater) << c.angle;
    if (!c.crater) {
      EXPECT_EQ(countColour(0, 351, 639, 368, 7), 640 * 18);
    }
  }
}

TEST_F(ShotTest, TheExplosionSitsOnTheTestedPixelThenThreeShortOfItAfterTheBounce) {
  struct Case {
    int soldier;
    float y, angle, target;
    int centreX;  // the target line stands at x 320
  };
  // Level shots meet the line in the first segment, the steep ones after the bounce;
  // one of them meets a paratrooper's colour.
  const Case cases[] = {
      {1, 200, 0, 9, 320}, {2, 200, 180, 3, 320}, {1, 70, -45, 10, 317}, {2, 70, 225, 3, 317}};
  for (const Case& c : cases) {
    screen().clearScreen();
    resetSortie(game);
    game.battle.turn = c.soldier;
    Jet& enemy = game.jet(SoldierNumber(c.soldier).other());
    enemy.y = 340;  // falls far from the explosion
    drawJet(screen(), game.jet(SoldierNumber(c.soldier).other()), game.battle.jetSize);
    game.jet(c.soldier).y = c.y;
    game.jet(c.soldier).angle = c.angle;
    drawJet(screen(), game.jet(c.soldier), game.battle.jetSize);
    screen().drawLine(320, 21, 320, 350, c.target);
    fireShot(game, c.soldier);
    // The black rings of odd radius leave the rings of even radius, out to 56.
    int left = 640, right = -1;
    for (int y = 21; y < 350; ++y) {
      for (int x = 200; x < 440; ++x) {
        if (screen().pixelAt(x, y) != c.target) continue;
        left = std::min(left, x), right = std::max(right, x);
      }
    }
    EXPECT_EQ(left, c.centreX - 56) << c.soldier << " " << c.angle;
    EXPECT_EQ(right, c.centreX + 56) << c.soldier << " " << c.angle;
  }
}

}  // namespace
}  // namespace zeva::testing
