#include "combat/shot_course.h"

#include <cmath>

#include "state/angles.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

// The shot leaves the field sideways past the edge.
constexpr float kRightEdge = 629;
constexpr float kLeftEdge = 10;
constexpr float kFirstSegmentSteps = 640;
constexpr float kSecondSegmentSteps = 660;

bool fliesRight(const Shot& shot) { return !shot.shooter.isSecond(); }

bool beyondEdge(const Shot& shot, float x) {
  return fliesRight(shot) ? x > kRightEdge : x < kLeftEdge;
}

// The rise per step of each segment: a tan of the shot's own slope.
float firstSegmentRise(const Shot& shot) { return std::tan(shot.theta); }
float secondSegmentRise(const Shot& shot) {
  const float slope = std::fabs(shot.theta);
  return fliesRight(shot) ? std::tan(shot.bounceDir * slope) : std::tan(slope);
}

StepPoint firstSegmentPoint(const Shot& shot, float rise, float t) {
  if (fliesRight(shot)) return {shot.x0 + t, shot.y0 + rise * t};
  return {shot.x0 - t, shot.y0 - rise * t};
}

StepPoint secondSegmentPoint(const Shot& shot, float rise, float t) {
  // Summed left to right: the order decides where a height on a half-pixel rounds to.
  const float y = rise * t - shot.bounceDir * shot.bounceY + shot.bounceOffset;
  if (fliesRight(shot)) return {shot.x0 + shot.bounceT + t, y};
  return {shot.x0 - shot.bounceT - t, y};
}

// The screen is the collision map: the colour under the step decides.
Meets testPixel(Shot& shot, const Screen& screen, float skyColour, float x, float y) {
  const int c = screen.pixelAt(x, y);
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
  } else if (c == skyColour) {
    shot.trailColour = role::kShotTrail;
  }
  return Meets::Nothing;
}

CourseEnd followSecondSegment(Shot& shot, const Screen& screen, float skyColour,
                              CourseWatcher& watcher, BandEdge edge) {
  if (edge == BandEdge::Bottom) {
    // Off the bottom the shot climbs back from the exit height itself.
    shot.bounceDir = -1;
    shot.bounceOffset = 0;
  }
  shot.segment = ShotSegment::Second;
  shot.trailColour = role::kShotTrail;
  watcher.onBounce(edge);
  shot.bounceT = shot.t;
  shot.bounceY = shot.y;
  const float rise = secondSegmentRise(shot);
  StepPoint p{};
  for (float t = 1; t <= kSecondSegmentSteps; t += 1) {
    shot.t = t;
    p = secondSegmentPoint(shot, rise, t);
    shot.y = p.y;
    const Meets meets = testPixel(shot, screen, skyColour, p.x + 2, p.y);
    if (meets != Meets::Nothing) return {meets, p};
    if (leavesField(shot, ShotSegment::Second, p)) return {Meets::Nothing, p};
    if (!watcher.onStep(p.x + 2, p.y)) return {Meets::Nothing, p};
  }
  return {Meets::Nothing, p};
}

}  // namespace

void aimShot(Shot& shot, SoldierNumber shooter, float x, float y, float angle, float jetSize) {
  shot.shooter = shooter;
  shot.segment = ShotSegment::First;
  shot.bounceDir = 1;
  shot.bounceOffset = kTopBounceOffset;
  // The start point is placed with the jets' full turn, the slope with 3.14.
  const float nose = radiansOf(angle);
  const float reach = jetSize + 6;
  shot.x0 = x + std::cos(nose) * reach;
  shot.y0 = y + std::sin(nose) * reach;
  shot.theta = angle * kHalfTurn / 180.0f;
}

StepPoint pointAt(const Shot& shot, ShotSegment segment, float t) {
  if (segment == ShotSegment::First) return firstSegmentPoint(shot, firstSegmentRise(shot), t);
  return secondSegmentPoint(shot, secondSegmentRise(shot), t);
}

float markX(ShotSegment segment, const StepPoint& p) {
  return segment == ShotSegment::First ? p.x : p.x + 2;
}

bool leavesField(const Shot& shot, ShotSegment segment, const StepPoint& p) {
  if (beyondEdge(shot, p.x)) return true;
  if (segment == ShotSegment::First) return p.y < kBandTop || p.y > kBandBottom;
  // The second segment is only tested against the far side of the band.
  return shot.bounceDir == 1 ? p.y > kBandBottom : p.y < kBandTop;
}

CourseEnd followCourse(Shot& shot, const Screen& screen, float skyColour, CourseWatcher& watcher) {
  const float rise = firstSegmentRise(shot);
  StepPoint p{};
  for (float t = 1; t <= kFirstSegmentSteps; t += 1) {
    shot.t = t;
    p = firstSegmentPoint(shot, rise, t);
    shot.y = p.y;
    const Meets meets = testPixel(shot, screen, skyColour, p.x, p.y);
    if (meets != Meets::Nothing) return {meets, p};
    if (p.y < kBandTop) return followSecondSegment(shot, screen, skyColour, watcher, BandEdge::Top);
    if (p.y > kBandBottom)
      return followSecondSegment(shot, screen, skyColour, watcher, BandEdge::Bottom);
    if (beyondEdge(shot, p.x)) return {Meets::Nothing, p};
    if (!watcher.onStep(p.x, p.y)) return {Meets::Nothing, p};
  }
  return {Meets::Nothing, p};
}

}  // namespace zeva
