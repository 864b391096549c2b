#include "pilot/search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "combat/jet.h"
#include "game/game.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

// A course may meet the enemy jet this far from its centre, and a little more.
constexpr float kReachBeyondSize = 2;
// A course passing this near a place, as a share of the jet's size, would meet a jet
// standing there.
constexpr float kLineOnShare = 0.6f;

// The lines through the rest of the enemy jet lie this many pixels apart, out to its
// nose, tail and wing tips.
constexpr float kOffsetStep = 2;
constexpr float kSpreadShare = 1;
// The places on a line whose course meets the enemy that are tried: the rounding of a
// place to whole pixels may shift its course off the jet.
constexpr int kPlacesPerLine = 6;

// The passes over the positions in reach, after the lines: the places next to the jet
// one by one, then a coarse grid over all of them with the angles nearest each line,
// finer grids and whole windows of angles after, nearest first. Each finds what the
// earlier ones missed, among the plans with fewer keys than the best so far.
struct Pass {
  int stride;
  AngleWindow angles;
  int mostMoves;
};
constexpr int kAll = std::numeric_limits<int>::max();
constexpr AngleWindow kNextToLine = AngleWindow::NextToLine;
constexpr AngleWindow kWhole = AngleWindow::Whole;
constexpr Pass kPasses[] = {{1, kWhole, 16},      {8, kNextToLine, kAll}, {4, kNextToLine, kAll},
                            {2, kNextToLine, 48}, {4, kWhole, kAll},      {2, kWhole, 48}};
// The places a shot that digs is tried from lie this far apart, with the angles next to
// each line, in a budget of its own: this share of the search's. A coarse grid reaches
// all the places the fuel allows, and a thinner wall far off takes fewer shots than the
// best angle through the wall nearby.
constexpr int kDigStride = 16;
constexpr long kDigBudgetShare = 4;
// A crater weighs more than all the pixels of scenery a course may cross.
constexpr int kPixelsPerShot = 10'000;

int turnsBetween(float from, float to) {
  return static_cast<int>(std::fabs(to - from) / kNoseTurnStep);
}

float reachOf(const Game& game) { return game.battle.jetSize + kReachBeyondSize; }

// The angles toward the enemy from (x, y), those with the fewest turns first.
std::vector<float> anglesByTurns(const Game& game, SoldierNumber shooter, float x, float y,
                                 AngleWindow window) {
  const Jet& enemy = game.jet(shooter.other());
  std::vector<float> angles = anglesToward(shooter, x, y, enemy.x, enemy.y, reachOf(game), window);
  const float current = game.jet(shooter).angle;
  std::stable_sort(angles.begin(), angles.end(), [current](float a, float b) {
    return turnsBetween(current, a) < turnsBetween(current, b);
  });
  return angles;
}

// A place the jet may fly to, and the flight steps it takes.
struct Place {
  float x, y;
  int moves;
};

// The lines through the middle of the enemy jet, or those through the rest of it.
enum class Through { Middle, RestOfJet };

class Search {
 public:
  Search(const Game& game, SoldierNumber shooter, const SearchLimits& limits, CourseCache& cache,
         WithoutHit withoutHit)
      : game_(game),
        shooter_(shooter),
        jet_(game.jet(shooter)),
        flight_(flightLimitsOf(shooter)),
        limits_(limits),
        cache_(cache),
        budgetEnd_(cache.stepsFollowed() + limits.stepBudget),
        withoutHit_(withoutHit) {
    best_.pose = {jet_.x, jet_.y, jet_.angle};
  }

  Plan run() {
    tryPosition({jet_.x, jet_.y, 0}, AngleWindow::Whole);
    if (limits_.moves > 0) {
      linePass(Through::Middle);
      if (limits_.angles == AngleWindow::Whole) linePass(Through::RestOfJet);
    }
    for (const Pass& pass : kPasses) {
      if (pass.stride < limits_.finestStride) continue;
      if (pass.angles == AngleWindow::Whole && limits_.angles != AngleWindow::Whole) continue;
      if (!passOver(pass)) break;
    }
    if (found_) return best_;
    Plan plan = planFromHere(game_, shooter_, cache_, withoutHit_);
    if (withoutHit_ == WithoutHit::Dig && limits_.moves > 0) digFrom(plan);
    return plan;
  }

 private:
  // Visits the places in the field `stride`, 2 `stride`, ... up to `most` flight steps from
  // the jet, each once, ring by ring; in a ring climbing and descending first: over or
  // under the scenery between the jets. False when the visitor ended the walk.
  template <typename Visit>
  bool walkRings(int stride, int most, Visit visit) const {
    for (int moves = stride; moves <= most; moves += stride) {
      for (int side = 0; side <= moves; side += stride) {
        const int rise = moves - side;
        for (const int dx : {side, -side}) {
          for (const int dy : {rise, -rise}) {
            const float x = jet_.x + static_cast<float>(dx);
            const float y = jet_.y + static_cast<float>(dy);
            if (inReach(x, y) && !visit(Place{x, y, moves})) return false;
            if (rise == 0) break;
          }
          if (side == 0) break;
        }
      }
    }
    return true;
  }

  bool inReach(float x, float y) const {
    return x >= flight_.minX && x <= flight_.maxX && inField(y);
  }

  // False once the budget is spent.
  bool passOver(const Pass& pass) {
    bool spentOut = false;
    walkRings(pass.stride, std::min(limits_.moves, pass.mostMoves), [&](const Place& place) {
      if (found_ && place.moves >= best_.keys()) return false;
      spentOut = spent();
      if (spentOut) return false;
      tryPosition(place, pass.angles);
      return true;
    });
    return !spentOut;
  }

  // A course at the angle: where it runs, and the fewest keys that put the jet on it.
  struct Line {
    float angle;
    AimPoint through;
    int fewestKeys;
    float rise() const { return riseAt(angle); }
    float yAt(float x) const { return through.y + riseAt(angle) * (x - through.x); }
  };

  bool inField(float y) const { return y >= kCeilingY && y <= game_.battle.floorY; }

  int movesTo(float x, float y) const {
    return static_cast<int>(std::fabs(x - jet_.x) + std::fabs(y - jet_.y));
  }

  // The lines toward the enemy and its mirror images that pass over positions in reach,
  // the fewest keys first.
  std::vector<Line> linesToward(Through through) const {
    const bool middle = through == Through::Middle;
    const Jet& enemy = game_.jet(shooter_.other());
    const float reach = reachOf(game_);
    const float spread = kSpreadShare * game_.battle.jetSize;
    const float moves = static_cast<float>(limits_.moves);
    const float left = std::max(flight_.minX, jet_.x - moves);
    const float right = std::min(flight_.maxX, jet_.x + moves);
    const float top = std::max(kCeilingY, jet_.y - moves);
    const float bottom = std::min(game_.battle.floorY, jet_.y + moves);
    std::vector<Line> lines;
    for (const AimPoint& point : aimPointsOf(enemy.x, enemy.y)) {
      float lowest = flight_.maxAngle, highest = flight_.minAngle, shortest = 1e9f;
      for (const float x : {left, right}) {
        for (const float y : {top, bottom}) {
          const float angle = angleThrough(shooter_, x, y, point.x, point.y);
          lowest = std::min(lowest, angle);
          highest = std::max(highest, angle);
          shortest = std::min(shortest, std::hypot(point.x - x, point.y - y));
        }
      }
      const float half = degreesOf(std::asin(std::min(1.0f, reach / shortest)));
      lowest =
          std::max(flight_.minAngle, std::ceil((lowest - half) / kNoseTurnStep) * kNoseTurnStep);
      highest = std::min(flight_.maxAngle, highest + half);
      for (float angle = lowest; angle <= highest; angle += kNoseTurnStep) {
        const int turns = turnsBetween(jet_.angle, angle);
        for (float offset = middle ? 0 : -spread; offset <= spread; offset += kOffsetStep) {
          if (middle && offset != 0) break;
          if (!middle && offset == 0) continue;
          Line line{angle, {point.x, point.y + offset}, 0};
          int fewest = std::numeric_limits<int>::max();
          for (float x = left; x <= right; x += 1) {
            const float y = std::round(line.yAt(x));
            if (inField(y)) fewest = std::min(fewest, movesTo(x, y));
          }
          if (fewest > limits_.moves) continue;
          line.fewestKeys = fewest + turns;
          lines.push_back(line);
        }
      }
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.fewestKeys < b.fewestKeys; });
    return lines;
  }

  // Follows each line from the rearmost place on it the jet may fly to; where the course
  // meets the enemy, the places on it in reach are tried, the fewest moves first.
  void linePass(Through through) {
    const float back = shooter_.isSecond() ? -1 : 1;
    const float rear = shooter_.isSecond() ? flight_.maxX : flight_.minX;
    const float front = shooter_.isSecond() ? flight_.minX : flight_.maxX;
    const auto lines = linesToward(through);
    for (const Line& line : lines) {
      if (found_ && line.fewestKeys >= best_.keys()) return;
      float from = rear;
      bool tried = false;
      while (back * (front - from) >= 0) {
        if (spent()) return;
        while (back * (front - from) >= 0 && !inField(line.yAt(from))) from += back;
        if (back * (front - from) < 0) break;
        const ShotForecast probe =
            cache_.probe(game_, shooter_, {from, line.yAt(from), line.angle});
        if (probe.meets == Meets::Enemy) {
          tryLine(line, from, kPlacesPerLine);
          tried = true;
          break;
        }
        // Met on this side: the places beyond what it met may still have the line.
        if (probe.meets == Meets::Nothing || back * (front - probe.endX) < 0) break;
        from = std::round(probe.endX) + back;
      }
      // A course that grazes what it met may pass it from a place rounded off the line.
      if (!tried && !spent()) tryLine(line, rear, 1);
    }
  }

  void tryLine(const Line& line, float from, int mostPlaces) {
    const float back = shooter_.isSecond() ? -1 : 1;
    const float front = shooter_.isSecond() ? flight_.minX : flight_.maxX;
    const int turns = turnsBetween(jet_.angle, line.angle);
    struct Place {
      float x, y;
      int moves;
    };
    std::vector<Place> places;
    for (float x = from; back * (front - x) >= 0; x += back) {
      const float y = std::round(line.yAt(x));
      const int moves = movesTo(x, y);
      if (inField(y) && moves <= limits_.moves) places.push_back({x, y, moves});
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.moves < b.moves; });
    int tried = 0;
    for (const Place& place : places) {
      if (found_ && place.moves + turns >= best_.keys()) return;
      if (++tried > mostPlaces) return;
      const ShotForecast& forecast =
          cache_.forecast(game_, shooter_, {place.x, place.y, line.angle});
      if (forecast.meets == Meets::Enemy) {
        found_ = true;
        best_ = {
            {place.x, place.y, line.angle}, forecast, place.moves, turns, line.angle, line.angle};
        return;
      }
    }
  }

  void tryPosition(const Place& place, AngleWindow window) {
    for (const float angle : anglesByTurns(game_, shooter_, place.x, place.y, window)) {
      const int turns = turnsBetween(jet_.angle, angle);
      if (found_ && place.moves + turns >= best_.keys()) return;
      const ShotForecast& forecast = cache_.forecast(game_, shooter_, {place.x, place.y, angle});
      if (forecast.meets == Meets::Enemy) {
        found_ = true;
        best_ = {{place.x, place.y, angle}, forecast, place.moves, turns, angle, angle};
        return;
      }
    }
  }

  // A place on a coarse grid in reach whose course toward the enemy has less scenery to
  // dig through than the best so far: a thinner wall, or one cut into already.
  void digFrom(Plan& best) {
    budgetEnd_ = cache_.stepsFollowed() + limits_.stepBudget / kDigBudgetShare;
    walkRings(kDigStride, limits_.moves, [&](const Place& place) {
      if (spent()) return false;
      for (const float angle :
           anglesByTurns(game_, shooter_, place.x, place.y, AngleWindow::NextToLine)) {
        const Pose pose{place.x, place.y, angle};
        const ShotForecast& forecast = cache_.forecast(game_, shooter_, pose);
        if (forecast.meets != Meets::Scenery) continue;
        const SceneryCourse open = cache_.throughScenery(game_, shooter_, pose);
        if (open.forecast.meets != Meets::Enemy || open.blocking >= best.blocking) continue;
        best = {pose,  forecast, place.moves,  turnsBetween(jet_.angle, angle),
                angle, angle,    open.blocking};
      }
      return true;
    });
  }

  bool spent() const { return cache_.stepsFollowed() >= budgetEnd_; }

  const Game& game_;
  SoldierNumber shooter_;
  const Jet& jet_;
  const FlightLimits& flight_;
  SearchLimits limits_;
  CourseCache& cache_;
  long budgetEnd_;
  WithoutHit withoutHit_;
  bool found_ = false;
  Plan best_;
};

// The shots from where the jet stands, over its whole windows of angles toward the enemy.
class ShotsFromHere {
 public:
  ShotsFromHere(const Game& game, SoldierNumber shooter, CourseCache& cache)
      : game_(game), shooter_(shooter), jet_(game.jet(shooter)), cache_(cache) {
    const Jet& enemy = game.jet(shooter.other());
    angles_ =
        anglesToward(shooter, jet_.x, jet_.y, enemy.x, enemy.y, reachOf(game), AngleWindow::Whole);
    forecasts_.reserve(angles_.size());
    for (const float angle : angles_)
      forecasts_.push_back(cache.forecast(game, shooter, at(angle)));
  }

  Plan best(WithoutHit withoutHit) {
    if (const std::optional<std::size_t> hit = hitWithFewestTurns()) return planAt(*hit);
    if (withoutHit == WithoutHit::Dig) {
      if (const std::optional<Dig> dig = leastToDig()) {
        Plan plan = planAt(dig->at);
        plan.blocking = dig->blocking;
        return plan;
      }
    }
    if (const std::optional<std::size_t> miss = nearestMiss()) return planAt(*miss);
    return sparingParatroopers();
  }

 private:
  struct Dig {
    std::size_t at;
    int blocking;
  };

  Pose at(float angle) const { return {jet_.x, jet_.y, angle}; }

  int turnsTo(std::size_t i) const { return turnsBetween(jet_.angle, angles_[i]); }

  bool fewerTurns(std::size_t i, std::optional<std::size_t> chosen) const {
    return !chosen || turnsTo(i) < turnsTo(*chosen);
  }

  std::optional<std::size_t> hitWithFewestTurns() const {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < angles_.size(); ++i) {
      if (hits(i) && fewerTurns(i, chosen)) chosen = i;
    }
    return chosen;
  }

  std::optional<Dig> leastToDig() {
    std::optional<Dig> chosen;
    for (std::size_t i = 0; i < angles_.size(); ++i) {
      if (forecasts_[i].meets != Meets::Scenery) continue;
      const SceneryCourse open = cache_.throughScenery(game_, shooter_, at(angles_[i]));
      if (open.forecast.meets != Meets::Enemy) continue;
      if (!chosen || open.blocking < chosen->blocking ||
          (open.blocking == chosen->blocking && turnsTo(i) < turnsTo(chosen->at))) {
        chosen = Dig{i, open.blocking};
      }
    }
    return chosen;
  }

  // The course that passes nearest, never one into a paratrooper.
  std::optional<std::size_t> nearestMiss() const {
    std::optional<std::size_t> chosen;
    for (std::size_t i = 0; i < angles_.size(); ++i) {
      if (forecasts_[i].meets == Meets::Paratrooper) continue;
      if (!chosen) {
        chosen = i;
        continue;
      }
      const float nearest = forecasts_[*chosen].nearest;
      if (forecasts_[i].nearest < nearest ||
          (forecasts_[i].nearest == nearest && fewerTurns(i, chosen))) {
        chosen = i;
      }
    }
    return chosen;
  }

  // Paratroopers on every line: any angle that spares them, the nearest to the nose.
  Plan sparingParatroopers() {
    Plan plan;
    plan.pose = at(jet_.angle);
    const FlightLimits& limits = flightLimitsOf(shooter_);
    for (float offset = 0; offset <= limits.maxAngle - limits.minAngle; offset += kNoseTurnStep) {
      for (const float angle : {jet_.angle - offset, jet_.angle + offset}) {
        if (angle < limits.minAngle || angle > limits.maxAngle) continue;
        const ShotForecast& forecast = cache_.forecast(game_, shooter_, at(angle));
        if (forecast.meets == Meets::Paratrooper) continue;
        plan.pose.angle = angle;
        plan.forecast = forecast;
        plan.turns = turnsBetween(jet_.angle, angle);
        plan.lowestHit = plan.highestHit = angle;
        return plan;
      }
    }
    return plan;
  }

  // The plan at the chosen angle, with the hitting angles next to it.
  Plan planAt(std::size_t chosen) const {
    Plan plan;
    plan.pose = at(angles_[chosen]);
    plan.forecast = forecasts_[chosen];
    plan.turns = turnsTo(chosen);
    std::size_t low = chosen, high = chosen;
    if (plan.hits()) {
      while (low > 0 && hits(low - 1) && angles_[low - 1] == angles_[low] - kNoseTurnStep) --low;
      while (high + 1 < angles_.size() && hits(high + 1) &&
             angles_[high + 1] == angles_[high] + kNoseTurnStep) {
        ++high;
      }
    }
    plan.lowestHit = angles_[low];
    plan.highestHit = angles_[high];
    return plan;
  }

  bool hits(std::size_t i) const { return forecasts_[i].meets == Meets::Enemy; }

  const Game& game_;
  SoldierNumber shooter_;
  const Jet& jet_;
  CourseCache& cache_;
  std::vector<float> angles_;
  std::vector<ShotForecast> forecasts_;
};

}  // namespace

// Notes the solid scenery of the real picture under a course followed over the open one.
class SceneryCount : public CourseWatcher {
 public:
  SceneryCount(const Screen& real, float tx, float direction, float reach)
      : real_(real), tx_(tx), direction_(direction), reach_(reach) {}

  bool onStep(float x, float y) override {
    ++steps;
    if (role::isSolidScenery(real_.pixelAt(x, y))) solid.push_back({x, y});
    return direction_ * (x - tx_) <= reach_;
  }

  // The shots it takes to clear the course, each crater opening what lies within
  // `radius` of the first scenery left on it, and then the pixels of scenery: fewer shots
  // first.
  int blocking(float radius) const {
    int craters = 0;
    std::size_t from = 0;
    while (from < solid.size()) {
      ++craters;
      const StepPoint centre = solid[from];
      while (from < solid.size() &&
             std::hypot(solid[from].x - centre.x, solid[from].y - centre.y) <= radius) {
        ++from;
      }
    }
    return craters * kPixelsPerShot + static_cast<int>(solid.size());
  }

  int steps = 0;
  std::vector<StepPoint> solid;

 private:
  const Screen& real_;
  float tx_, direction_, reach_;
};

void CourseCache::forgetOlderPicture(const Game& game) {
  if (game.screen.revision() == revision_) return;
  revision_ = game.screen.revision();
  forecasts_.clear();
  open_.reset();
}

SceneryCourse CourseCache::throughScenery(const Game& game, SoldierNumber shooter,
                                          const Pose& pose) {
  forgetOlderPicture(game);
  if (!open_) {
    open_.emplace(game.screen);
    const auto& pixels = game.screen.pixels();
    std::array<std::int8_t, Screen::kWidth> row;
    const auto sky = static_cast<std::int8_t>(game.battle.skyColour);
    for (int y = 0; y < Screen::kHeight; ++y) {
      bool any = false;
      for (int x = 0; x < Screen::kWidth; ++x) {
        const bool solid = role::isSolidScenery(pixels[y * Screen::kWidth + x]);
        row[x] = solid ? sky : Screen::kKeepPixel;
        any |= solid;
      }
      if (any) open_->plotRow(0, static_cast<float>(y), row);
    }
  }
  const Jet& enemy = game.jet(shooter.other());
  Shot shot = game.shot;
  aimShot(shot, shooter, pose.x, pose.y, pose.angle, game.battle.jetSize);
  SceneryCount watcher(game.screen, enemy.x, shooter.isSecond() ? -1 : 1, reachOf(game));
  const CourseEnd end = followCourse(shot, *open_, game.battle.skyColour, watcher);
  steps_ += watcher.steps + 1;
  return {{end.meets, 0, watcher.steps + 1, markX(shot.segment, end.step), end.step.y},
          watcher.blocking(game.battle.craterRadius)};
}

ShotForecast CourseCache::probe(const Game& game, SoldierNumber shooter, const Pose& pose) {
  const ShotForecast forecast = forecastShot(game, shooter, pose);
  steps_ += forecast.steps;
  return forecast;
}

const ShotForecast& CourseCache::forecast(const Game& game, SoldierNumber shooter,
                                          const Pose& pose) {
  forgetOlderPicture(game);
  // Positions are whole pixels inside the screen, angles on the half-degree grid.
  const auto whole = [](float value) { return static_cast<std::uint64_t>(std::lround(value)); };
  const std::uint64_t key = whole(pose.x) | whole(pose.y) << 12 |
                            whole(2 * pose.angle + 1000) << 24 |
                            static_cast<std::uint64_t>(shooter.index()) << 40;
  auto [entry, added] = forecasts_.try_emplace(key);
  if (added) {
    entry->second = forecastShot(game, shooter, pose);
    steps_ += entry->second.steps;
  }
  return entry->second;
}

Plan findPlan(const Game& game, SoldierNumber shooter, const SearchLimits& limits,
              CourseCache& cache, WithoutHit withoutHit) {
  return Search(game, shooter, limits, cache, withoutHit).run();
}

Plan planFromHere(const Game& game, SoldierNumber shooter, CourseCache& cache,
                  WithoutHit withoutHit) {
  return ShotsFromHere(game, shooter, cache).best(withoutHit);
}

bool enemyHasLineOn(const Game& game, SoldierNumber soldier, float x, float y) {
  const SoldierNumber enemyNumber = soldier.other();
  const Jet& enemy = game.jet(enemyNumber);
  const Jet& jet = game.jet(soldier);
  const bool atItsPlace = x == jet.x && y == jet.y;
  const float lineOn = kLineOnShare * game.battle.jetSize;
  for (const float angle :
       anglesToward(enemyNumber, enemy.x, enemy.y, x, y, reachOf(game), AngleWindow::Whole)) {
    const ShotForecast forecast =
        forecastShotToward(game, enemyNumber, {enemy.x, enemy.y, angle}, x, y);
    if (atItsPlace ? forecast.meets == Meets::Enemy
                   : forecast.nearest <= lineOn && forecast.meets != Meets::Paratrooper) {
      return true;
    }
  }
  return false;
}

}  // namespace zeva
