#include "combat/shot.h"

#include <cmath>

#include "combat/explosion.h"
#include "combat/jet.h"
#include "combat/panel.h"
#include "combat/promotion.h"
#include "combat/shot_course.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

// Runs the segment's steps again and turns the trail back into sky, sparing clouds.
// Returns true when it stopped at a step outside the field; otherwise the count has
// moved one past the last step.
bool wipeSegment(GameState& game, ShotSegment segment) {
  Shot& shot = game.shot;
  drawPanel(game.screen, game.battle, game.soldiers, game.jets, shot.shooter);
  const float last = shot.t;
  for (float t = 1; t <= last; t += 1) {
    shot.t = t;
    const StepPoint p = pointAt(shot, segment, t);
    shot.y = p.y;
    const float x = markX(segment, p);
    shot.trailColour = game.battle.skyColour;
    const int c = game.screen.pixelAt(x, p.y);
    if (c == role::kWhiteCloud) shot.trailColour = role::kWhiteCloud;
    if (c == role::kDarkCloud) shot.trailColour = role::kDarkCloud;
    if (leavesField(shot, segment, p)) return true;
    game.screen.plot(x, p.y, shot.trailColour);
  }
  shot.t = last + 1;
  return false;
}

// The explosion sits on the tested pixel in the first segment, three to the left of it
// in the second.
StepPoint explosionCentre(const Shot& shot, const StepPoint& p) {
  if (shot.segment == ShotSegment::First) return p;
  return {p.x - 1, p.y};
}

struct CraterCentres {
  float yellowDx, blackDx1, blackDy1, blackDx2, blackDy2;  // red sits on yellow
};
constexpr CraterCentres kCraterFirst = {0, 1, 0, 0, -1};
constexpr CraterCentres kCraterSecond[2] = {{-1, 0, 0, 1, 0}, {2, 1, 0, 0, 0}};

// Placed from what the wipe left in the shot's t and y.
void digCrater(Machine& machine, const Shot& shot, float radius, float soundFactor) {
  const StepPoint p = pointAt(shot, shot.segment, shot.t);
  const float y = shot.y;
  const CraterCentres& at =
      shot.segment == ShotSegment::First ? kCraterFirst : kCraterSecond[shot.shooter.index()];
  Screen& screen = machine.screen;
  for (float r = 1; r <= radius; r += 1) {
    screen.drawCircle(p.x + at.yellowDx, y, r, colour::kYellow);
    screen.drawCircle(p.x + at.blackDx1, y + at.blackDy1, r, colour::kBlack);
    screen.drawCircle(p.x + at.blackDx2, y + at.blackDy2, r, colour::kBlack);
    machine.speaker.tone(100 * r + 250, 0.9f * soundFactor);
  }
  for (float r = 1; r <= radius; r += 1) {
    screen.drawCircle(p.x + at.yellowDx, y, r, colour::kRed);
    machine.speaker.tone(500 - 50 * r, 0.7f * soundFactor);
  }
}

Outcome endTurn(GameState& game) {
  passTurn(game);
  return Outcome::TurnPassed;
}

// What the flight met at the step p.
Outcome outcomeOfMeeting(GameState& game, Meets meets, const StepPoint& p) {
  Shot& shot = game.shot;
  const StepPoint centre = explosionCentre(shot, p);
  const float sound = game.battle.soundFactor;
  switch (meets) {
    case Meets::Enemy: {
      explode(game.machine, sound, centre.x, centre.y, role::jetColourOf(shot.shooter.other()));
      crashJet(game, shot.shooter.other());
      levelJetsAfterCrash(game);
      return awardHit(game);
    }
    case Meets::Paratrooper:
      explode(game.machine, sound, centre.x, centre.y, role::kParatrooper);
      return losePromotion(game, role::kParatrooper, LossWording::Shot);
    case Meets::Scenery:
      // In the second segment the wipe can already end the shot, before any crater.
      if (wipeSegment(game, shot.segment) && shot.segment == ShotSegment::Second) {
        return endTurn(game);
      }
      digCrater(game.machine, shot, game.battle.craterRadius, sound);
      return endTurn(game);
    case Meets::Nothing:
      break;
  }
  return endTurn(game);
}

// The flight marks every step of the course with its trail and a tone whose pitch
// follows the height, and wipes the first segment's trail at the bounce.
class FlightMarks : public CourseWatcher {
 public:
  explicit FlightMarks(GameState& game) : game_(game) {}

  bool onStep(float x, float y) override {
    game_.screen.plot(x, y, game_.shot.trailColour);
    game_.tone(y + 900, 0.023f * game_.battle.soundFactor);
    return true;
  }
  void onBounce(BandEdge edge) override {
    // Off the bottom the trail is wiped before the turn back as well; the second wipe
    // then stops at the step that left the band, and the second segment takes it from
    // there, with whatever colour that step left.
    if (edge == BandEdge::Bottom) wipeSegment(game_, ShotSegment::First);
    wipeSegment(game_, ShotSegment::First);
  }

 private:
  GameState& game_;
};

}  // namespace

Outcome fireShot(GameState& game, SoldierNumber soldierNumber) {
  game.discardKeys(keys::kEnter);
  Soldier& soldier = game.soldier(soldierNumber);
  soldier.sortieShots += 1;
  soldier.totalShots += 1;

  const Jet& jet = game.jet(soldierNumber);
  soldier.lastShotAngle = angleFromHorizontal(jet, soldierNumber);
  Shot& shot = game.shot;
  aimShot(shot, soldierNumber, jet.x, jet.y, jet.angle, game.battle.jetSize);
  FlightMarks marks(game);
  const CourseEnd end = followCourse(shot, game.screen, game.battle.skyColour, marks);
  if (end.meets != Meets::Nothing) return outcomeOfMeeting(game, end.meets, end.step);
  wipeSegment(game, shot.segment);
  return endTurn(game);
}

}  // namespace zeva
