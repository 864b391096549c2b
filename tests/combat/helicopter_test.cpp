#include "combat/helicopter.h"

#include <string>

#include "combat/jet.h"
#include "combat_fixture.h"

namespace zeva::testing {
namespace {

const std::string kEsc(1, keys::kEscape);

class HelicopterTest : public CombatTest {
 protected:
  HelicopterTest() {
    game.battle.soundFactor = 0;
    screen().clearScreen();
  }

  // Keys aimed at the polls of the attack, counted from its first read. The attack's
  // reads are: the announcement until the space bar, one read that finds the keyboard
  // empty, then at every step of the flight the Esc poll, the release poll and, once
  // the bomb falls, the bomb's Esc poll.
  void pressAtPolls(const std::map<int, std::string>& keys) {
    for (const auto& [poll, key] : keys) backend.atPoll[backend.polls + poll] = key;
  }

  // The space bar ends the announcement at once and the bomb drops at the first step.
  Outcome attackWithBombAtOnce(int soldier) {
    game.battle.turn = soldier;
    pressAtPolls({{1, " "}, {4, " "}});
    return attackWithHelicopter(game, soldier);
  }
};

TEST_F(HelicopterTest, SoldierTwosShapeIsTheMirrorImageAndBothAreCaptured) {
  drawHelicopter(screen(), 1, 100, 100, 3);
  drawHelicopter(screen(), 2, 400, 100, 3);
  const ImageBlock images[] = {grabHelicopterImage(screen(), 1, 100, 100),
                               grabHelicopterImage(screen(), 2, 400, 100)};
  for (int dy = 0; dy <= 14; ++dy) {
    for (int dx = -1; dx <= 26; ++dx) {
      ASSERT_EQ(screen().pixelAt(100 + dx, 100 + dy), screen().pixelAt(400 - dx, 100 + dy))
          << dx << ", " << dy;
      const ImageBlock& image = images[0];
      ASSERT_EQ(image.pixels[dy * image.width + dx + 1], screen().pixelAt(100 + dx, 100 + dy));
    }
  }
  for (const ImageBlock& image : images) {
    EXPECT_EQ(image.width, 28);
    EXPECT_EQ(image.height, 15);
  }
  // Rotor, mast, cabin with its black window, boom, tail tip, fin, strut and skid.
  for (const auto& [dx, dy] : {std::pair{10, 0},
                               {25, 0},
                               {17, 2},
                               {17, 7},
                               {19, 6},
                               {0, 7},
                               {9, 8},
                               {1, 5},
                               {0, 3},
                               {1, 4},
                               {3, 5},
                               {11, 13},
                               {9, 14},
                               {25, 14}}) {
    EXPECT_EQ(screen().pixelAt(100 + dx, 100 + dy), 3) << dx << ", " << dy;
  }
  for (const auto& [dx, dy] : {std::pair{18, 5}, {21, 7}, {-1, 7}, {26, 14}}) {
    EXPECT_EQ(screen().pixelAt(100 + dx, 100 + dy), 0) << dx << ", " << dy;
  }
}

TEST_F(HelicopterTest, TheAnnouncementWaitsForTheSpaceBarAndDropsLaterKeys) {
  // Esc during the announcement is ignored; the keys still waiting when it ends are
  // thrown away, so the second space bar, which would reach the first release poll,
  // drops no bomb.
  for (const std::string& key :
       {std::string("y"), kEsc, std::string(" "), std::string("z"), std::string(" ")}) {
    machine.keyboard.press(key);
  }
  game.battle.turn = 1;
  EXPECT_EQ(attackWithHelicopter(game, 1), Outcome::TurnPassed);
  EXPECT_FALSE(game.helicopter.released);
  EXPECT_EQ(game.battle.turn, 2);
  EXPECT_EQ(game.soldier(1).sortieShots, 0);
  EXPECT_TRUE(showsText(23, 3, " ATAQUE HELICOPTERO! tecle (BARRA) ", 3));
}

TEST_F(HelicopterTest, EachPollOfAStepTakesItsOwnKey) {
  struct Case {
    const char* what;
    std::map<int, std::string> keys;
    Outcome next;
    bool released;
  };
  const Case cases[] = {
      {"Esc at the step's first poll leaves", {{1, " "}, {3, kEsc}}, Outcome::EscapePressed, false},
      {"a space taken by the Esc poll drops nothing",
       {{1, " "}, {3, " "}},
       Outcome::TurnPassed,
       false},
      {"Esc taken by the release poll stays", {{1, " "}, {4, kEsc}}, Outcome::TurnPassed, false},
      {"the bomb's own poll leaves on Esc",
       {{1, " "}, {4, " "}, {5, kEsc}},
       Outcome::EscapePressed,
       true},
      {"the next step's Esc poll leaves",
       {{1, " "}, {4, " "}, {6, kEsc}},
       Outcome::EscapePressed,
       true},
      {"a space at the bomb's poll changes nothing",
       {{1, " "}, {4, " "}, {5, " "}},
       Outcome::TurnPassed,
       true},
  };
  for (const Case& c : cases) {
    screen().clearScreen();
    game.battle.turn = 1;
    pressAtPolls(c.keys);
    EXPECT_EQ(attackWithHelicopter(game, 1), c.next) << c.what;
    EXPECT_EQ(game.helicopter.released, c.released) << c.what;
  }
}

TEST_F(HelicopterTest, ABombOnTheEnemyJetIsAFirstShotHit) {
  // The bomb is tested at (32 + k, 43 + k) at its k-th step: jet 2 sits on that path.
  game.jet(2).x = 100;
  game.jet(2).y = 111;
  drawJet(screen(), game.jet(2), game.battle.jetSize);
  EXPECT_EQ(attackWithBombAtOnce(1), Outcome::Hit);
  EXPECT_EQ(game.soldier(1).rank, 3);
  EXPECT_EQ(game.soldier(1).firstShotHits, 1);
  EXPECT_EQ(game.soldier(1).shields, 4);
  EXPECT_EQ(game.soldier(1).totalShots, 1);
  EXPECT_EQ(game.jet(2).y, 347);
  EXPECT_EQ(game.jet(2).angle, 180);
  EXPECT_EQ(game.battle.turn, 2);
}

TEST_F(HelicopterTest, ABombOnSceneryCountsAsAShotAndPassesTheTurn) {
  struct Case {
    int soldier;
    float boxX1, boxX2;
    int centreX, centreY;  // the first tested pixel inside the box
    int untouchedX;
  };
  for (const Case c : {Case{1, 60, 200, 60, 71, 80}, Case{2, 440, 580, 580, 72, 560}}) {
    screen().clearScreen();
    game.soldier(c.soldier).sortieShots = 0;
    fillBox(c.boxX1, 60, c.boxX2, 200, 6);
    EXPECT_EQ(attackWithBombAtOnce(c.soldier), Outcome::TurnPassed) << c.soldier;
    EXPECT_EQ(game.soldier(c.soldier).sortieShots, 1);
    EXPECT_EQ(game.soldier(c.soldier).totalShots, 1);
    EXPECT_EQ(game.battle.turn, SoldierNumber(c.soldier).other());
    // The red ring of radius 9 around the centre; the sky strip is clean again.
    EXPECT_EQ(screen().pixelAt(c.centreX + 9, c.centreY), 4) << c.soldier;
    EXPECT_EQ(screen().pixelAt(c.centreX - 9, c.centreY), 4) << c.soldier;
    EXPECT_EQ(screen().pixelAt(c.untouchedX, c.centreY), 6) << c.soldier;
    EXPECT_EQ(countColour(12, 25, 630, 39, 0), 619 * 15) << c.soldier;
  }
}

TEST_F(HelicopterTest, ABombOnAParatrooperCostsAPromotionButNoShot) {
  game.soldier(1).rank = 5;
  fillBox(60, 60, 200, 200, 10);
  EXPECT_EQ(attackWithBombAtOnce(1), Outcome::PromotionLost);
  EXPECT_EQ(game.soldier(1).rank, 4);
  EXPECT_EQ(game.soldier(1).totalShots, 0);
  EXPECT_EQ(game.battle.turn, 2);
}

TEST_F(HelicopterTest, ABombThroughItsOwnColourIsLostWithoutAShot) {
  fillBox(60, 60, 200, 200, 3);
  EXPECT_EQ(attackWithBombAtOnce(1), Outcome::TurnPassed);
  EXPECT_EQ(game.soldier(1).sortieShots, 0);
  EXPECT_EQ(game.soldier(1).totalShots, 0);
  EXPECT_EQ(game.battle.turn, 2);
  // Lost below 341, at x 329: a blue speck where the bomb was last drawn.
  EXPECT_EQ(game.helicopter.y, 342);
  EXPECT_EQ(screen().pixelAt(348, 358), 1);
}

TEST_F(HelicopterTest, ABombThatDriftsPastTheFarSideIsLost) {
  // Released at the 501st step (x 513 or 128), in mode 1 the bomb drifts one pixel a
  // step and passes the side limit (610 or 30) long before it could fall to 342.
  struct Case {
    int soldier;
    float lostX, lostY;
    int speckX;
  };
  for (const Case c : {Case{1, 610, 123, 629}, Case{2, 30, 124, 11}}) {
    screen().clearScreen();
    game.battle.turn = c.soldier;
    pressAtPolls({{1, " "}, {4 + 2 * 500, " "}});
    EXPECT_EQ(attackWithHelicopter(game, c.soldier), Outcome::TurnPassed) << c.soldier;
    EXPECT_TRUE(game.helicopter.released) << c.soldier;
    EXPECT_EQ(game.helicopter.x, c.lostX) << c.soldier;
    EXPECT_EQ(game.helicopter.y, c.lostY) << c.soldier;
    EXPECT_EQ(game.soldier(c.soldier).totalShots, 0) << c.soldier;
    EXPECT_EQ(game.battle.turn, SoldierNumber(c.soldier).other()) << c.soldier;
    EXPECT_EQ(screen().pixelAt(c.speckX, c.lostY + 16), 1) << c.soldier;
    EXPECT_EQ(countColour(12, 25, 630, 39, 0), 619 * 15) << c.soldier;
  }
}

}  // namespace
}  // namespace zeva::testing
