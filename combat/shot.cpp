#include "combat/shot.h"

#include <cmath>

#include "combat/explosion.h"
#include "combat/jet.h"
#include "combat/panel.h"
#include "combat/promotion.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

// The shot lives between these heights; it leaves the field sideways past the edge.
constexpr float kBandTop = 21;
constexpr float kBandBottom = 350;
constexpr float kRightEdge = 629;
constexpr float kLeftEdge = 10;
constexpr float kFirstSegmentSteps = 640;
constexpr float kSecondSegmentSteps = 660;

enum class Meets { Nothing, Enemy, Scenery, Paratrooper };

bool fliesRight(const Shot& shot) { return !shot.shooter.isSecond(); }

bool beyondEdge(const Shot& shot, float x) {
  return fliesRight(shot) ? x > kRightEdge : x < kLeftEdge;
}

// Where step t of the current segment lies. For the second segment, `x` is U: the edge
// is tested on it, the pixel lies two to its right.
struct StepPoint {
  float x, y;
};

StepPoint firstSegmentPoint(const Shot& shot, float t) {
  const float rise = std::tan(shot.theta) * t;
  if (fliesRight(shot)) return {shot.x0 + t, shot.y0 + rise};
  return {shot.x0 - t, shot.y0 - rise};
}

StepPoint secondSegmentPoint(const Shot& shot, float t) {
  const float slope = std::fabs(shot.theta);
  // Summed left to right: the order decides where a height on a half-pixel rounds to.
  if (fliesRight(shot)) {
    return {shot.x0 + shot.bounceT + t, std::tan(shot.bounceDir * slope) * t -
                                            shot.bounceDir * shot.bounceY + shot.bounceOffset};
  }
  return {shot.x0 - shot.bounceT - t,
          std::tan(slope) * t - shot.bounceDir * shot.bounceY + shot.bounceOffset};
}

StepPoint pointAt(const Shot& shot, ShotSegment segment, float t) {
  return segment == ShotSegment::First ? firstSegmentPoint(shot, t) : secondSegmentPoint(shot, t);
}

// The pixel the step marks.
float markX(ShotSegment segment, const StepPoint& p) {
  return segment == ShotSegment::First ? p.x : p.x + 2;
}

bool leavesField(const Shot& shot, ShotSegment segment, const StepPoint& p) {
  if (beyondEdge(shot, p.x)) return true;
  if (segment == ShotSegment::First) return p.y < kBandTop || p.y > kBandBottom;
  // The second segment is only tested against the far side of the band.
  return shot.bounceDir == 1 ? p.y > kBandBottom : p.y < kBandTop;
}

// The screen is the collision map: the colour under the step decides.
Meets testPixel(Game& game, float x, float y) {
  Shot& shot = game.shot;
  const int c = game.screen.pixelAt(x, y);
  const int enemy = role::jetColourOf(shot.shooter.other());
  if (c == role::kWhiteCloud) {
    shot.trailColour = role::kWhiteCloud;
  } else if (c == role::kDarkCloud) {
    shot.trailColour = role::kDarkCloud;
  } else if (c == enemy) {
    return Meets::Enemy;
  } else if (role::isSolidScenery(c)) {
    return Meets::Scenery;
  } else if (c == role::kParatrooper) {
    return Meets::Paratrooper;
  } else if (c == game.battle.skyColour) {
    shot.trailColour = role::kShotTrail;
  }
  return Meets::Nothing;
}

// Runs the segment's steps again and turns the trail back into sky, sparing clouds.
// Returns true when it stopped at a step outside the field; otherwise the count has
// moved one past the last step.
bool wipeSegment(Game& game, ShotSegment segment) {
  Shot& shot = game.shot;
  drawPanel(game, shot.shooter);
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

void digCrater(Game& game) {
  const Shot& shot = game.shot;
  // Placed from what the wipe left in t and y.
  const StepPoint p = pointAt(shot, shot.segment, shot.t);
  const float y = shot.y;
  const CraterCentres& at =
      shot.segment == ShotSegment::First ? kCraterFirst : kCraterSecond[fliesRight(shot) ? 0 : 1];
  const float radius = game.battle.craterRadius;
  const float sound = game.battle.soundFactor;
  Screen& screen = game.screen;
  for (float r = 1; r <= radius; r += 1) {
    screen.drawCircle(p.x + at.yellowDx, y, r, colour::kYellow);
    screen.drawCircle(p.x + at.blackDx1, y + at.blackDy1, r, colour::kBlack);
    screen.drawCircle(p.x + at.blackDx2, y + at.blackDy2, r, colour::kBlack);
    game.tone(100 * r + 250, 0.9f * sound);
  }
  for (float r = 1; r <= radius; r += 1) {
    screen.drawCircle(p.x + at.yellowDx, y, r, colour::kRed);
    game.tone(500 - 50 * r, 0.7f * sound);
  }
}

Flow endTurn(Game& game) {
  passTurn(game);
  return Flow::StartTurn;
}

// What the flight met at the step p.
Flow outcome(Game& game, Meets meets, const StepPoint& p) {
  Shot& shot = game.shot;
  const StepPoint centre = explosionCentre(shot, p);
  switch (meets) {
    case Meets::Enemy: {
      explode(game, centre.x, centre.y, role::jetColourOf(shot.shooter.other()));
      crashJet(game, shot.shooter.other());
      levelJetsAfterCrash(game);
      return awardHit(game);
    }
    case Meets::Paratrooper:
      explode(game, centre.x, centre.y, role::kParatrooper);
      return losePromotion(game, role::kParatrooper, LossWording::Shot);
    case Meets::Scenery:
      // In the second segment the wipe can already end the shot, before any crater.
      if (wipeSegment(game, shot.segment) && shot.segment == ShotSegment::Second) {
        return endTurn(game);
      }
      digCrater(game);
      return endTurn(game);
    case Meets::Nothing:
      break;
  }
  return endTurn(game);
}

Flow flySecondSegment(Game& game) {
  Shot& shot = game.shot;
  shot.segment = ShotSegment::Second;
  shot.trailColour = role::kShotTrail;
  // The wipe stops at the step that left the band; the second segment takes it from
  // there, with whatever colour that step left.
  wipeSegment(game, ShotSegment::First);
  shot.bounceT = shot.t;
  shot.bounceY = shot.y;
  for (float t = 1; t <= kSecondSegmentSteps; t += 1) {
    shot.t = t;
    const StepPoint p = secondSegmentPoint(shot, t);
    shot.y = p.y;
    const Meets meets = testPixel(game, p.x + 2, p.y);
    if (meets != Meets::Nothing) return outcome(game, meets, p);
    if (leavesField(shot, ShotSegment::Second, p)) break;
    game.screen.plot(p.x + 2, p.y, shot.trailColour);
    game.tone(p.y + 900, 0.023f * game.battle.soundFactor);
  }
  wipeSegment(game, ShotSegment::Second);
  return endTurn(game);
}

Flow flyFirstSegment(Game& game) {
  Shot& shot = game.shot;
  for (float t = 1; t <= kFirstSegmentSteps; t += 1) {
    shot.t = t;
    const StepPoint p = firstSegmentPoint(shot, t);
    shot.y = p.y;
    const Meets meets = testPixel(game, p.x, p.y);
    if (meets != Meets::Nothing) return outcome(game, meets, p);
    if (p.y < kBandTop) return flySecondSegment(game);
    if (p.y > kBandBottom) {
      // Off the bottom the shot climbs back from the exit height itself.
      wipeSegment(game, ShotSegment::First);
      shot.bounceDir = -1;
      shot.bounceOffset = 0;
      return flySecondSegment(game);
    }
    if (beyondEdge(shot, p.x)) break;
    game.screen.plot(p.x, p.y, shot.trailColour);
    game.tone(p.y + 900, 0.023f * game.battle.soundFactor);
  }
  wipeSegment(game, ShotSegment::First);
  return endTurn(game);
}

}  // namespace

Flow fireShot(Game& game, SoldierNumber soldierNumber) {
  game.discardKeys(keys::kEnter);
  Soldier& soldier = game.soldier(soldierNumber);
  soldier.sortieShots += 1;
  soldier.totalShots += 1;

  Shot& shot = game.shot;
  shot.shooter = soldierNumber;
  shot.segment = ShotSegment::First;
  shot.bounceDir = 1;
  shot.bounceOffset = 41;

  const Jet& jet = game.jet(soldierNumber);
  soldier.lastShotAngle = angleFromHorizontal(jet, soldierNumber);
  // The start point is drawn with the jet's 6.283 conversion, the slope with 3.14.
  const float d = jet.angle * 6.283f / 360.0f;
  const float reach = game.battle.jetSize + 6;
  shot.x0 = jet.x + std::cos(d) * reach;
  shot.y0 = jet.y + std::sin(d) * reach;
  shot.theta = jet.angle * 3.14f / 180.0f;
  return flyFirstSegment(game);
}

}  // namespace zeva
