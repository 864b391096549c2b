#include "pilot/aim.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "combat/helicopter.h"
#include "combat/jet.h"
#include "state/game.h"

namespace zeva {

namespace {

constexpr float kTurnStep = 0.5f;
// A hitting shot lies within this many degrees of the straight or mirrored line to the
// enemy's centre: the jet is at most 19 pixels long and wide.
constexpr float kAngleWindow = 4;
// A bounced course is the straight one to the target's mirror image about the top of
// the band (at 20.5) or about its bottom.
constexpr float kTopMirror = kTopBounceOffset;
constexpr float kBottomMirror = 2 * kBandBottom;
// Sideways steps tried besides climbing and descending: a move or two rarely opens a
// line, ten or twenty pixels may.
constexpr float kSideSteps[] = {0, -10, 10, -20, 20};
// Enough for the positions worth a look; a choice stays well under 50 ms.
constexpr int kMostForecasts = 1500;

float degreesOf(float radians) { return radians * 180.0f / std::numbers::pi_v<float>; }

// Follows a course until it has passed the enemy jet, noting how near it came.
class NearestApproach : public CourseWatcher {
 public:
  NearestApproach(float enemyX, float enemyY, float direction, float reach)
      : enemyX_(enemyX), enemyY_(enemyY), direction_(direction), reach_(reach) {}

  bool onStep(float x, float y) override {
    note(x, y);
    return direction_ * (x - enemyX_) <= reach_;
  }
  void note(float x, float y) {
    const float dx = x - enemyX_, dy = y - enemyY_;
    nearestSquared = std::min(nearestSquared, dx * dx + dy * dy);
  }

  float nearestSquared = std::numeric_limits<float>::infinity();

 private:
  float enemyX_, enemyY_, direction_, reach_;
};

// Angles on the half-degree grid that a turn key reaches, within the jet's limits.
float onGrid(float angle) { return std::round(angle / kTurnStep) * kTurnStep; }

float turnsBetween(float from, float to) { return std::fabs(to - from) / kTurnStep; }

// The angles whose shots may meet a target at (tx, ty) from (x, y): straight, or
// bounced off the top or the bottom of the band.
std::vector<float> anglesToward(SoldierNumber shooter, float x, float y, float tx, float ty) {
  const FlightLimits& limits = flightLimitsOf(shooter);
  std::vector<float> angles;
  for (const float aimY : {ty, kTopMirror - ty, kBottomMirror - ty}) {
    float centre = degreesOf(std::atan2(aimY - y, tx - x));
    if (centre < limits.minAngle) centre += 360;
    for (float a = onGrid(centre - kAngleWindow); a <= centre + kAngleWindow; a += kTurnStep) {
      if (a >= limits.minAngle && a <= limits.maxAngle) angles.push_back(a);
    }
  }
  std::sort(angles.begin(), angles.end());
  angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
  return angles;
}

// The best of the angles from one position: the hit nearest the current angle, else the
// nearest miss that spares the paratroopers.
AimChoice bestOfAngles(const Game& game, SoldierNumber shooter, float x, float y,
                       const std::vector<float>& angles) {
  const float current = game.jet(shooter).angle;
  std::vector<ShotForecast> forecasts;
  forecasts.reserve(angles.size());
  for (const float angle : angles) forecasts.push_back(forecastShot(game, shooter, {x, y, angle}));

  AimChoice choice;
  choice.pose = {x, y, current};
  int bestHit = -1;
  for (std::size_t i = 0; i < angles.size(); ++i) {
    if (forecasts[i].meets != Meets::Enemy) continue;
    if (bestHit < 0 || turnsBetween(current, angles[i]) < turnsBetween(current, angles[bestHit])) {
      bestHit = static_cast<int>(i);
    }
  }
  if (bestHit >= 0) {
    std::size_t low = bestHit, high = bestHit;
    while (low > 0 && forecasts[low - 1].meets == Meets::Enemy &&
           angles[low - 1] == angles[low] - kTurnStep) {
      --low;
    }
    while (high + 1 < angles.size() && forecasts[high + 1].meets == Meets::Enemy &&
           angles[high + 1] == angles[high] + kTurnStep) {
      ++high;
    }
    choice.pose.angle = angles[bestHit];
    choice.hits = true;
    choice.nearest = 0;
    choice.lowestHit = angles[low];
    choice.highestHit = angles[high];
    choice.keys = static_cast<int>(turnsBetween(current, angles[bestHit]));
    return choice;
  }
  for (std::size_t i = 0; i < angles.size(); ++i) {
    if (forecasts[i].meets == Meets::Paratrooper) continue;
    const bool nearer = forecasts[i].nearest < choice.nearest;
    const bool asNearWithFewerTurns =
        forecasts[i].nearest == choice.nearest &&
        turnsBetween(current, angles[i]) < turnsBetween(current, choice.pose.angle);
    if (nearer || asNearWithFewerTurns) {
      choice.pose.angle = angles[i];
      choice.nearest = forecasts[i].nearest;
    }
  }
  choice.lowestHit = choice.highestHit = choice.pose.angle;
  choice.keys = static_cast<int>(turnsBetween(current, choice.pose.angle));
  return choice;
}

}  // namespace

ShotForecast forecastShot(const Game& game, SoldierNumber shooter, const Pose& pose) {
  const Jet& enemy = game.jet(shooter.other());
  Shot shot = game.shot;
  aimShot(shot, shooter, pose.x, pose.y, pose.angle, game.battle.jetSize);
  const float direction = shooter.isSecond() ? -1 : 1;
  NearestApproach watcher(enemy.x, enemy.y, direction, game.battle.jetSize + 2);
  const CourseEnd end = followCourse(shot, game.screen, game.battle.skyColour, watcher);
  watcher.note(markX(shot.segment, end.step), end.step.y);
  return {end.meets, std::sqrt(watcher.nearestSquared)};
}

AimChoice chooseAngle(const Game& game, SoldierNumber shooter) {
  const Jet& jet = game.jet(shooter);
  const Jet& enemy = game.jet(shooter.other());
  return bestOfAngles(game, shooter, jet.x, jet.y,
                      anglesToward(shooter, jet.x, jet.y, enemy.x, enemy.y));
}

AimChoice choosePose(const Game& game, SoldierNumber shooter, int moves) {
  AimChoice best = chooseAngle(game, shooter);
  const Jet& jet = game.jet(shooter);
  const Jet& enemy = game.jet(shooter.other());
  const FlightLimits& limits = flightLimitsOf(shooter);

  struct Position {
    float x, y;
    int moves;
  };
  std::vector<Position> positions;
  for (const float dx : kSideSteps) {
    const float x = jet.x + dx;
    if (x < limits.minX || x > limits.maxX) continue;
    const int side = static_cast<int>(std::fabs(dx));
    for (int dy = -(moves - side); dy <= moves - side; ++dy) {
      const float y = jet.y + static_cast<float>(dy);
      if ((dx == 0 && dy == 0) || y < kCeilingY || y > game.battle.floorY) continue;
      positions.push_back({x, y, side + std::abs(dy)});
    }
  }
  std::stable_sort(positions.begin(), positions.end(),
                   [](const Position& a, const Position& b) { return a.moves < b.moves; });

  int forecasts = 0;
  for (const Position& at : positions) {
    if (best.hits && at.moves >= best.keys) break;
    if (forecasts >= kMostForecasts) break;
    std::vector<float> angles = anglesToward(shooter, at.x, at.y, enemy.x, enemy.y);
    std::stable_sort(angles.begin(), angles.end(), [&](float a, float b) {
      return turnsBetween(jet.angle, a) < turnsBetween(jet.angle, b);
    });
    for (const float angle : angles) {
      const int keys = at.moves + static_cast<int>(turnsBetween(jet.angle, angle));
      if (best.hits && keys >= best.keys) break;
      ++forecasts;
      if (forecastShot(game, shooter, {at.x, at.y, angle}).meets != Meets::Enemy) continue;
      best.pose = {at.x, at.y, angle};
      best.hits = true;
      best.nearest = 0;
      best.keys = keys;
      break;
    }
  }
  return best;
}

bool enemyHasLine(const Game& game, SoldierNumber soldier) {
  const SoldierNumber enemyNumber = soldier.other();
  const Jet& enemy = game.jet(enemyNumber);
  const Jet& jet = game.jet(soldier);
  for (const float angle : anglesToward(enemyNumber, enemy.x, enemy.y, jet.x, jet.y)) {
    if (forecastShot(game, enemyNumber, {enemy.x, enemy.y, angle}).meets == Meets::Enemy) {
      return true;
    }
  }
  return false;
}

BombFall forecastBomb(const Game& game, SoldierNumber soldier, float helicopterX) {
  float x = helicopterX;
  float y = kHelicopterTop;
  const float direction = soldier.isSecond() ? -1 : 1;
  for (;;) {
    switch (bombMeets(game.screen, soldier, x, y)) {
      case BombMeets::Enemy:
        return BombFall::Enemy;
      case BombMeets::Scenery:
        return BombFall::Scenery;
      case BombMeets::Paratrooper:
        return BombFall::Paratrooper;
      case BombMeets::Nothing:
        break;
    }
    y += 1;
    if (bombIsLost(soldier, x, y)) return BombFall::Lost;
    x += direction;
  }
}

}  // namespace zeva
