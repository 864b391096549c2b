#pragma once

#include <array>
#include <limits>
#include <vector>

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
  int steps = 0;             // the course steps followed, the measure of the forecast's work
  float endX = 0, endY = 0;  // the last pixel the course reached
};

// Follows the course of the shot the soldier's jet would fire from the pose over the
// current picture, exactly as the shot flies it, but marks nothing. The course is
// followed until it has passed the target, (tx, ty), noting how near it came; the
// target is the enemy's centre unless given.
ShotForecast forecastShot(const Game& game, SoldierNumber shooter, const Pose& pose);
ShotForecast forecastShotToward(const Game& game, SoldierNumber shooter, const Pose& pose, float tx,
                                float ty);

// Where the straight line and the lines bounced off the top and off the bottom of the band
// aim for a target at (tx, ty): the target and its mirror images, as an unfolded course
// meets them.
struct AimPoint {
  float x, y;
};
std::array<AimPoint, 3> aimPointsOf(float tx, float ty);
// How far a course at the angle rises or falls for each pixel it flies sideways (down
// is positive), before its bounce.
float riseAt(float angle);
// The angle whose course from (x, y) runs through (tx, ty), before the jet's limits.
float angleThrough(SoldierNumber shooter, float x, float y, float tx, float ty);

// Radians in degrees with the true pi: the pilot's own geometry, not the shots' 3.14.
float degreesOf(float radians);

// Which angles around a line toward a target are looked at: the two next to it, or all
// those whose courses may pass within reach of the target.
enum class AngleWindow { NextToLine, Whole };

// The angles on the turn keys' half-degree grid whose courses from (x, y) may pass within
// `reach` pixels of (tx, ty): around the straight line and the lines bounced off the top
// and off the bottom of the band, within the jet's limits.
std::vector<float> anglesToward(SoldierNumber shooter, float x, float y, float tx, float ty,
                                float reach, AngleWindow window);

// What a bomb released now, with the helicopter at x, would meet as it falls (as long as
// the helicopter keeps a pace of one pixel a step).
enum class BombFall { Enemy, Scenery, Paratrooper, Lost };
BombFall forecastBomb(const Game& game, SoldierNumber soldier, float helicopterX);

}  // namespace zeva
