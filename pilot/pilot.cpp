#include "pilot/pilot.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

#include "combat/helicopter.h"
#include "combat/jet.h"
#include "game/game.h"
#include "game/key_reading.h"
#include "machine/keyboard.h"
#include "pilot/aim.h"
#include "pilot/search.h"

namespace zeva {

namespace {

// Fuel left in the tank whatever the pilot flies: an empty tank costs a promotion.
constexpr float kFuelReserve = 10;
// The farthest a pilot with no shot flies to get out of the enemy's lines.
constexpr int kMostEscapeMoves = 24;
constexpr int kEscapeStride = 2;
// The places looked at for the way out, each a look at all the enemy's lines: a bound on
// the decision's time.
constexpr int kMostEscapeTries = 32;

// What sets the levels apart: how far and how hard the search looks, and how a person
// would miss.
struct Skill {
  int mostMoves;          // flight steps a turn may spend on finding its shot
  SearchLimits search;    // its moves are the fewer of mostMoves and the fuel to spare
  int aimError;           // the largest aiming error, in half-degree turns
  double wastedMoveOdds;  // how often a flight step serves nothing
  int releaseError;       // the largest error of a bomb's release, in pixels
  bool dodges;            // flies out of the enemy's lines when it has no shot
  WithoutHit withoutHit;  // with no line anywhere, whether it shoots a way through the scenery
};
// Level 3's course steps a turn: its decisions stay under 50 ms. The page's build follows
// a course more slowly (bench/README.md), and so looks a little less far.
#ifdef __EMSCRIPTEN__
constexpr long kBestStepBudget = 480'000;
#else
constexpr long kBestStepBudget = 800'000;
#endif
// Indexed by level - 1. Level 3 takes the best course it finds; the budgets keep a
// decision well under 50 ms.
constexpr Skill kSkills[3] = {
    {12,
     {.finestStride = 4, .angles = AngleWindow::NextToLine, .stepBudget = 100'000},
     4,
     0.4,
     6,
     false,
     WithoutHit::PassNearest},
    {40,
     {.finestStride = 2, .angles = AngleWindow::Whole, .stepBudget = 600'000},
     2,
     0.15,
     3,
     true,
     WithoutHit::Dig},
    {140,
     {.finestStride = 1, .angles = AngleWindow::Whole, .stepBudget = kBestStepBudget},
     0,
     0,
     0,
     true,
     WithoutHit::Dig}};

const std::string kEnter(1, keys::kEnter);
const std::string kEscape(1, keys::kEscape);
const std::string kSpace = " ";
const std::string kShieldKey = "e";

void repeatKey(std::deque<std::string>& keys, FlightStep step, float count) {
  for (float i = 0; i < count; ++i) keys.push_back(flightKeyOf(step));
}

// Draws straight from the generator's numbers, which every standard library gives alike;
// its distributions differ between libraries, and the page's is not the window's.
int drawBetween(std::mt19937& generator, int lowest, int highest) {
  const auto span = static_cast<std::uint32_t>(highest - lowest) + 1;
  return lowest + static_cast<int>(generator() % span);
}

bool drawWithOdds(std::mt19937& generator, double odds) {
  constexpr double kGeneratorRange = 4294967296.0;  // 2 to the 32
  return static_cast<double>(generator()) < odds * kGeneratorRange;
}

// The nearest place around the jet, within `most` flight steps, that none of the enemy's
// lines passes over. Both signs of a zero offset are looked at, and each look counts
// toward the bound on them.
std::optional<Pose> placeOutOfLines(const Game& game, SoldierNumber soldier, int most) {
  const Jet& jet = game.jet(soldier);
  const FlightLimits& flight = flightLimitsOf(soldier);
  int tries = 0;
  for (int moves = kEscapeStride; moves <= most; moves += kEscapeStride) {
    for (int side = 0; side <= moves; side += kEscapeStride) {
      for (const float dx : {static_cast<float>(side), -static_cast<float>(side)}) {
        for (const float dy :
             {static_cast<float>(moves - side), -static_cast<float>(moves - side)}) {
          const float toX = jet.x + dx, toY = jet.y + dy;
          if (toX < flight.minX || toX > flight.maxX || toY < kCeilingY ||
              toY > game.battle.floorY) {
            continue;
          }
          if (tries >= kMostEscapeTries) return std::nullopt;
          ++tries;
          if (!enemyHasLineOn(game, soldier, toX, toY)) return Pose{toX, toY, jet.angle};
        }
      }
    }
  }
  return std::nullopt;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

Pilot::Pilot(const PilotSettings& settings) : settings_(settings), generator_(settings.seed) {}

void Pilot::observe(const KeyRequest& request) {
  if (request == request_) return;
  request_ = request;
  typed_ = 0;
  stage_ = Stage::Fly;
  attack_ = AttackStage::Announced;
  releaseSought_ = false;
  releaseX_.reset();
  keys_.clear();
  if (request.ask == Ask::Turn && request.soldier == settings_.soldier) ++thinking_.turns;
}

std::string Pilot::keyAt(const Game& game, bool waiting) {
  if (request_.ask == Ask::HelicopterAttack) return helicopterKey(game, waiting);
  if (!waiting) return "";
  switch (request_.ask) {
    case Ask::TitleEnter:
      return leaving_ ? kEscape : kEnter;
    case Ask::Name: {
      // Esc means nothing to the name field: the name is typed to its end.
      const std::size_t length = std::min(settings_.name.size(), Keyboard::kMaxLine);
      if (typed_ < length) return std::string(1, settings_.name[typed_++]);
      return kEnter;
    }
    case Ask::Turn:
      return leaving_ ? kEscape : turnKey(game);
    case Ask::GoOn:
      return leaving_ ? kEscape : kSpace;
    case Ask::EndMenu:
      return leaving_ ? kEscape : "R";
    case Ask::HelicopterAttack:
    case Ask::Nothing:
      break;
  }
  return "";
}

std::string Pilot::turnKey(const Game& game) {
  for (;;) {
    if (!keys_.empty()) {
      std::string key = std::move(keys_.front());
      keys_.pop_front();
      return key;
    }
    switch (stage_) {
      case Stage::Fly:
        planFlight(game);
        stage_ = Stage::Shield;
        break;
      case Stage::Shield: {
        stage_ = Stage::Aim;
        const auto start = Clock::now();
        const bool shield = needsShield(game);
        timed(secondsSince(start));
        if (shield) return kShieldKey;
        break;
      }
      case Stage::Aim:
        planAim(game);
        stage_ = Stage::Fired;
        break;
      case Stage::Fired:
        return "";
    }
  }
}

void Pilot::planFlight(const Game& game) {
  const Jet& jet = game.jet(settings_.soldier);
  const Skill& skill = kSkills[settings_.level - 1];
  const int spare = std::max(0, static_cast<int>(jet.fuel - kFuelReserve));
  SearchLimits limits = skill.search;
  limits.moves = std::min(spare, skill.mostMoves);

  const auto start = Clock::now();
  const Plan plan = findPlan(game, settings_.soldier, limits, courses_, skill.withoutHit);
  planHits_ = plan.hits();
  float x = plan.pose.x, y = plan.pose.y;
  if (!planHits_ && skill.dodges && enemyHasLineOn(game, settings_.soldier, x, y)) {
    // No shot, and the enemy has one: the nearest place out of its lines.
    if (const std::optional<Pose> out =
            placeOutOfLines(game, settings_.soldier, std::min(spare, kMostEscapeMoves))) {
      x = out->x;
      y = out->y;
    }
  }
  timed(secondsSince(start));
  if (planHits_) ++thinking_.turnsWithAHit;
  flyTo(game, x, y);

  const float flown = std::fabs(x - jet.x) + std::fabs(y - jet.y);
  if (jet.fuel - flown > kFuelReserve && drawWithOdds(generator_, skill.wastedMoveOdds)) {
    // Up or down, whichever stays inside the field.
    repeatKey(keys_, y > kCeilingY ? FlightStep::Climb : FlightStep::Descend, 1);
  }
}

void Pilot::flyTo(const Game& game, float x, float y) {
  const Jet& jet = game.jet(settings_.soldier);
  const float dx = x - jet.x, dy = y - jet.y;
  repeatKey(keys_, dx > 0 ? FlightStep::MoveRight : FlightStep::MoveLeft, std::fabs(dx));
  repeatKey(keys_, dy > 0 ? FlightStep::Descend : FlightStep::Climb, std::fabs(dy));
}

bool Pilot::needsShield(const Game& game) {
  // A shot that hits ends the sortie: no shield is needed after it.
  if (game.soldier(settings_.soldier).shields <= 0) return false;
  if (planFromHere(game, settings_.soldier, courses_, WithoutHit::PassNearest).hits()) return false;
  const Jet& jet = game.jet(settings_.soldier);
  return enemyHasLineOn(game, settings_.soldier, jet.x, jet.y);
}

void Pilot::planAim(const Game& game) {
  const Jet& jet = game.jet(settings_.soldier);
  const auto start = Clock::now();
  const Skill& skill = kSkills[settings_.level - 1];
  const Plan plan = planFromHere(game, settings_.soldier, courses_, skill.withoutHit);
  float angle = plan.pose.angle;
  if (skill.aimError > 0) {
    // A person aims for the middle of what hits, and misses by a little; never into a
    // paratrooper when the true aim spares them.
    const float middle = std::round(plan.lowestHit + plan.highestHit) / 2;
    const int error = drawBetween(generator_, -skill.aimError, skill.aimError);
    const FlightLimits& limits = flightLimitsOf(settings_.soldier);
    const float erred = std::clamp(middle + kNoseTurnStep * static_cast<float>(error),
                                   limits.minAngle, limits.maxAngle);
    if (courses_.forecast(game, settings_.soldier, {jet.x, jet.y, erred}).meets !=
        Meets::Paratrooper) {
      angle = erred;
    }
  }
  const bool aimedToHit =
      courses_.forecast(game, settings_.soldier, {jet.x, jet.y, angle}).meets == Meets::Enemy;
  timed(secondsSince(start));
  if (aimedToHit) ++thinking_.turnsAimedToHit;
  const float turns = std::fabs(angle - jet.angle) / kNoseTurnStep;
  repeatKey(keys_, angle > jet.angle ? FlightStep::TurnClockwise : FlightStep::TurnCounterclockwise,
            turns);
  keys_.push_back(kEnter);
}

std::string Pilot::helicopterKey(const Game& game, bool waiting) {
  const Helicopter& helicopter = game.helicopter;
  switch (attack_) {
    case AttackStage::Announced:
      // Only the space bar ends the announcement; Esc would be lost.
      if (!waiting) return "";
      attack_ = AttackStage::Draining;
      return kSpace;
    case AttackStage::Draining:
      // This read empties the keyboard before the flight: a key here would be lost.
      attack_ = AttackStage::Flying;
      return "";
    case AttackStage::Flying:
      break;
  }
  if (leaving_) return kEscape;
  if (helicopter.released) return "";
  const float direction = settings_.soldier.isSecond() ? -1 : 1;
  if (!releaseSought_) {
    const auto start = Clock::now();
    chooseRelease(game);
    timed(secondsSince(start));
  }
  if (!releaseX_ || direction * (helicopter.x - *releaseX_) < 0) return "";
  // The helicopter may have jumped past the point; the fall from here decides.
  const BombFall fall = forecastBomb(game, settings_.soldier, helicopter.x);
  if (fall == BombFall::Paratrooper) return "";
  if (fall != BombFall::Enemy && kSkills[settings_.level - 1].releaseError == 0) {
    releaseSought_ = false;  // look again, from here on
    return "";
  }
  return kSpace;
}

void Pilot::chooseRelease(const Game& game) {
  releaseSought_ = true;
  releaseX_.reset();
  const float direction = settings_.soldier.isSecond() ? -1 : 1;
  // The middle of the first stretch of the flight from which the fall meets the enemy.
  std::optional<float> first, last;
  for (float x = game.helicopter.x; !helicopterHasPassed(settings_.soldier, x); x += direction) {
    const bool hits = forecastBomb(game, settings_.soldier, x) == BombFall::Enemy;
    if (hits && !first) first = x;
    if (hits) last = x;
    if (!hits && first) break;
  }
  if (!first) return;
  const int error = kSkills[settings_.level - 1].releaseError;
  const int miss = drawBetween(generator_, -error, error);
  releaseX_ = std::round((*first + *last) / 2) + static_cast<float>(miss);
}

void Pilot::timed(double seconds) {
  if (request_.ask == Ask::Turn) thinking_.totalSeconds += seconds;
  ++thinking_.decisions;
  thinking_.decisionSeconds += seconds;
  thinking_.longestSeconds = std::max(thinking_.longestSeconds, seconds);
}

}  // namespace zeva
