#include "pilot/aim.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "combat/helicopter.h"
#include "combat/jet.h"
#include "game/game.h"
#include "state/angles.h"

namespace zeva {

namespace {

// The slope of a shot is the tangent of its angle times this (3.14, not pi).
constexpr float kSlopePerDegree = kHalfTurn / 180.0f;
// A course bounced off the top is the straight one to the target's mirror image about
// the height 20.5; one bounced off the bottom climbs back from its exit height, just
// past 350. Either second segment marks its pixels two to the right of its line.
constexpr float kTopMirror = kTopBounceOffset;
constexpr float kBottomMirror = 2 * kBandBottom + 1;
constexpr float kBounceShift = 2;
// Beyond the target's own reach: the rounding of pixels and the slope's 3.14.
constexpr float kAngleMargin = 0.5f;

// Follows a course until it has passed the target, noting how near it came.
class NearestApproach : public CourseWatcher {
 public:
  NearestApproach(float tx, float ty, float direction, float reach)
      : tx_(tx), ty_(ty), direction_(direction), reach_(reach) {}

  bool onStep(float x, float y) override {
    ++steps;
    note(x, y);
    return direction_ * (x - tx_) <= reach_;
  }
  void note(float x, float y) {
    const float dx = x - tx_, dy = y - ty_;
    nearestSquared = std::min(nearestSquared, dx * dx + dy * dy);
  }

  float nearestSquared = std::numeric_limits<float>::infinity();
  int steps = 0;

 private:
  float tx_, ty_, direction_, reach_;
};

}  // namespace

ShotForecast forecastShot(const Game& game, SoldierNumber shooter, const Pose& pose) {
  const Jet& enemy = game.jet(shooter.other());
  return forecastShotToward(game, shooter, pose, enemy.x, enemy.y);
}

ShotForecast forecastShotToward(const Game& game, SoldierNumber shooter, const Pose& pose, float tx,
                                float ty) {
  Shot shot = game.shot;
  aimShot(shot, shooter, pose.x, pose.y, pose.angle, game.battle.jetSize);
  const float direction = shooter.isSecond() ? -1 : 1;
  NearestApproach watcher(tx, ty, direction, game.battle.jetSize + 2);
  const CourseEnd end = followCourse(shot, game.screen, game.battle.skyColour, watcher);
  const float endX = markX(shot.segment, end.step);
  watcher.note(endX, end.step.y);
  return {end.meets, std::sqrt(watcher.nearestSquared), watcher.steps + 1, endX, end.step.y};
}

std::array<AimPoint, 3> aimPointsOf(float tx, float ty) {
  return {
      {{tx, ty}, {tx - kBounceShift, kTopMirror - ty}, {tx - kBounceShift, kBottomMirror - ty}}};
}

float riseAt(float angle) { return std::tan(angle * kSlopePerDegree); }

float angleThrough(SoldierNumber shooter, float x, float y, float tx, float ty) {
  const float slope = std::atan((ty - y) / (tx - x));
  // Soldier 2 flies left: its angles lie around 180.
  const float turned = shooter.isSecond() ? slope + std::numbers::pi_v<float> : slope;
  return turned / kSlopePerDegree;
}

float degreesOf(float radians) { return radians * 180.0f / std::numbers::pi_v<float>; }

std::vector<float> anglesToward(SoldierNumber shooter, float x, float y, float tx, float ty,
                                float reach, AngleWindow window) {
  const FlightLimits& limits = flightLimitsOf(shooter);
  std::vector<float> angles;
  for (const auto& [lineX, lineY] : aimPointsOf(tx, ty)) {
    if (lineX == x) continue;
    const float centre = angleThrough(shooter, x, y, lineX, lineY);
    const float length = std::hypot(lineX - x, lineY - y);
    const float half = window == AngleWindow::NextToLine
                           ? kNoseTurnStep
                           : degreesOf(std::asin(std::min(1.0f, reach / length))) + kAngleMargin;
    const float first = std::ceil((centre - half) / kNoseTurnStep) * kNoseTurnStep;
    for (float a = first; a <= centre + half; a += kNoseTurnStep) {
      if (a >= limits.minAngle && a <= limits.maxAngle) angles.push_back(a);
    }
  }
  std::sort(angles.begin(), angles.end());
  angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
  return angles;
}

BombFall forecastBomb(const Game& game, SoldierNumber soldier, float helicopterX) {
  float x = helicopterX;
  float y = kHelicopterTop;
  const float direction = soldier.isSecond() ? -1 : 1;
  for (;;) {
    switch (bombMeets(game.screen, soldier, x, y)) {
      case Meets::Enemy:
        return BombFall::Enemy;
      case Meets::Scenery:
        return BombFall::Scenery;
      case Meets::Paratrooper:
        return BombFall::Paratrooper;
      case Meets::Nothing:
        break;
    }
    y += 1;
    if (bombIsLost(soldier, x, y)) return BombFall::Lost;
    x += direction;
  }
}

}  // namespace zeva
