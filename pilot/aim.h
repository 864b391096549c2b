#pragma once

#include <limits>

#include "combat/shot_course.h"

namespace zeva {

struct Game;

// Where a jet stands and where its nose points.
struct Pose {
  float x = 0;
  float y = 0;
  float angle = 0;
};

// What a shot from a pose would do to the picture as it is now.
struct ShotForecast {
  Meets meets = Meets::Nothing;
  // The course's nearest approach to the centre of the enemy jet, in pixels.
  float nearest = std::numeric_limits<float>::infinity();
};

// Follows the course of the shot the soldier's jet would fire from the pose over the
// current picture, exactly as the shot flies it, but marks nothing.
ShotForecast forecastShot(const Game& game, SoldierNumber shooter, const Pose& pose);

// A pose to shoot from, with the run of angles around it that hit as well.
struct AimChoice {
  Pose pose;
  bool hits = false;
  float nearest = std::numeric_limits<float>::infinity();
  float lowestHit = 0, highestHit = 0;  // the hitting run that holds pose.angle
  int keys = 0;                         // flight steps and turns to get there
};

// The pose with a hitting shot that the jet reaches with the fewest keys, using at most
// `moves` flight steps; failing that, the current position and its nearest miss.
AimChoice choosePose(const Game& game, SoldierNumber shooter, int moves);
// The best angle from where the jet stands now.
AimChoice chooseAngle(const Game& game, SoldierNumber shooter);
// True when the enemy jet, where it stands, has an angle whose shot meets this soldier's.
bool enemyHasLine(const Game& game, SoldierNumber soldier);

// What a bomb released now, with the helicopter at x, would meet as it falls (as long as
// the helicopter keeps a pace of one pixel a step).
enum class BombFall { Enemy, Scenery, Paratrooper, Lost };
BombFall forecastBomb(const Game& game, SoldierNumber soldier, float helicopterX);

}  // namespace zeva
