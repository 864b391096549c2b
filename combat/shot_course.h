#pragma once

#include "combat/meets.h"
#include "machine/screen.h"
#include "state/records.h"

namespace zeva {

// The course of a shot: its straight first segment, the one bounce off the top or the
// bottom of the band, the second segment, and the pixel test that tells what it meets.
// The flight in the game and the computer pilot's forecasts both follow it; only the
// flight draws and sounds.

// The shot lives between these heights.
inline constexpr float kBandTop = 21;
inline constexpr float kBandBottom = 350;
// After a top exit the second segment mirrors the first about half this height.
inline constexpr float kTopBounceOffset = 41;

// Where step t of a segment lies. For the second segment, x is U: the edge is tested on
// it, and the pixel the step marks lies two to its right.
struct StepPoint {
  float x, y;
};

// A new shot of the soldier's jet at (x, y) with its nose at the angle: it starts six
// pixels beyond the nose and flies along it. The trail colour stays as it was.
void aimShot(Shot& shot, SoldierNumber shooter, float x, float y, float angle, float jetSize);

StepPoint pointAt(const Shot& shot, ShotSegment segment, float t);
// The x of the pixel a step marks.
float markX(ShotSegment segment, const StepPoint& p);
bool leavesField(const Shot& shot, ShotSegment segment, const StepPoint& p);

// The edges of the band where a shot bounces.
enum class BandEdge { Top, Bottom };

// What the course does besides following itself.
class CourseWatcher {
 public:
  virtual ~CourseWatcher() = default;
  // A step that met nothing and stays in the field, at the pixel it marks; the flight
  // marks it in shot.trailColour. Returning false ends the course here.
  virtual bool onStep(float x, float y) = 0;
  // The first segment left the band at that edge, and shot.t and shot.y hold its last
  // step; the second segment follows.
  virtual void onBounce(BandEdge edge) { (void)edge; }
};

// Where the course ended and what it met there (Meets::Nothing: past the edge or the far
// limit of the band, or stopped by the watcher). shot.segment tells the segment.
struct CourseEnd {
  Meets meets = Meets::Nothing;
  StepPoint step{};
};

// Follows the course from the start set by aimShot over the picture as it is, keeping
// shot.t, shot.y, the bounce and shot.trailColour as the flight goes.
CourseEnd followCourse(Shot& shot, const Screen& screen, float skyColour, CourseWatcher& watcher);

}  // namespace zeva
