#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>

#include "machine/screen.h"
#include "pilot/aim.h"

namespace zeva {

struct Game;

struct SceneryCourse {
  ShotForecast forecast;
  int blocking = 0;  // the craters it takes, then the pixels of scenery left
};

// The forecasts of one picture: the finer passes of a search, the aim after the flight
// and the look at the enemy's lines ask for many of the same courses again. A change of
// the picture (a flight step, a shield) forgets them all.
class CourseCache {
 public:
  const ShotForecast& forecast(const Game& game, SoldierNumber shooter, const Pose& pose);
  // A forecast from a pose off the pixel grid, followed anew every time.
  ShotForecast probe(const Game& game, SoldierNumber shooter, const Pose& pose);
  // The course over the picture without its solid scenery, and the weight of the scenery
  // shots would have to dig through first where it would meet the enemy.
  SceneryCourse throughScenery(const Game& game, SoldierNumber shooter, const Pose& pose);
  // The course steps followed for the forecasts not found here: what the searching cost.
  long stepsFollowed() const { return steps_; }

 private:
  void forgetOlderPicture(const Game& game);

  std::uint64_t revision_ = std::numeric_limits<std::uint64_t>::max();
  std::unordered_map<std::uint64_t, ShotForecast> forecasts_;
  std::optional<Screen> open_;  // the picture with its solid scenery turned to sky
  long steps_ = 0;
};

// How far and how hard a search looks.
struct SearchLimits {
  int moves = 0;         // flight steps it may spend
  int finestStride = 1;  // the positions tried lie on a grid this many pixels apart
  AngleWindow angles = AngleWindow::Whole;
  long stepBudget = 0;  // course steps of the forecasts it may follow
};

// A pose to fly to and shoot from, and what the shot would meet there.
struct Plan {
  Pose pose;
  ShotForecast forecast;
  int moves = 0;
  int turns = 0;
  // The hitting angles next to pose.angle, from this position.
  float lowestHit = 0, highestHit = 0;
  // For a shot that digs, the weight of the scenery left on its course to the enemy.
  int blocking = std::numeric_limits<int>::max();

  bool hits() const { return forecast.meets == Meets::Enemy; }
  int keys() const { return moves + turns; }
};

// What a plan does when no course hits: passes as near the enemy as it can, or digs into
// the scenery on the course with the least of it left between the jets (a crater clears
// a few pixels of it at every turn).
enum class WithoutHit { PassNearest, Dig };

// The hitting plan with the fewest keys the search finds within its limits, trying the
// positions nearest first and coarse to fine; with none, the shot from where the jet
// stands (planFromHere) that spares the paratroopers.
Plan findPlan(const Game& game, SoldierNumber shooter, const SearchLimits& limits,
              CourseCache& cache, WithoutHit withoutHit);
// The best shot from where the jet stands, over its whole windows of angles.
Plan planFromHere(const Game& game, SoldierNumber shooter, CourseCache& cache,
                  WithoutHit withoutHit);

// True when the enemy jet, from where it stands, has an angle whose course passes over
// this soldier's jet were it at (x, y). At the jet's own place the course must meet it.
bool enemyHasLineOn(const Game& game, SoldierNumber soldier, float x, float y);

}  // namespace zeva
