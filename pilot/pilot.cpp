#include "pilot/pilot.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "combat/helicopter.h"
#include "combat/jet.h"
#include "pilot/aim.h"
#include "platform/keyboard.h"
#include "state/game.h"

namespace zeva {

namespace {

// Fuel left in the tank whatever the pilot flies: an empty tank costs a promotion.
constexpr float kFuelReserve = 10;
// A turn that flies farther than this shows the pilot wandering, not aiming.
constexpr int kMostMovesPerTurn = 40;

struct Skill {
  int aimError;           // the largest aiming error, in half-degree turns
  double wastedMoveOdds;  // how often a flight step serves nothing
  int releaseError;       // the largest error of a bomb's release, in pixels
};
// Indexed by level - 1. Level 3 takes the best course it finds.
constexpr Skill kSkills[3] = {{3, 0.4, 6}, {1, 0.15, 3}, {0, 0, 0}};

const std::string kEnter(1, keys::kEnter);
const std::string kEscape(1, keys::kEscape);
const std::string kSpace = " ";
const std::string kShieldKey = "e";

std::string flightKey(FlightStep step) {
  switch (step) {
    case FlightStep::MoveRight:
      return ".";
    case FlightStep::MoveLeft:
      return ",";
    case FlightStep::Climb:
      return keys::extended(keys::kUp);
    case FlightStep::Descend:
      return keys::extended(keys::kDown);
    case FlightStep::TurnClockwise:
      return keys::extended(keys::kRight);
    case FlightStep::TurnCounterclockwise:
      return keys::extended(keys::kLeft);
  }
  return "";
}

void repeatKey(std::deque<std::string>& keys, FlightStep step, float count) {
  for (float i = 0; i < count; ++i) keys.push_back(flightKey(step));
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
        const bool threatened =
            game.soldier(settings_.soldier).shields > 0 && enemyHasLine(game, settings_.soldier);
        timed(secondsSince(start));
        if (threatened) return kShieldKey;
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
  const int moves = std::clamp(static_cast<int>(jet.fuel - kFuelReserve), 0, kMostMovesPerTurn);
  const auto start = Clock::now();
  const AimChoice choice = choosePose(game, settings_.soldier, moves);
  timed(secondsSince(start));
  const float dx = choice.pose.x - jet.x, dy = choice.pose.y - jet.y;
  repeatKey(keys_, dx > 0 ? FlightStep::MoveRight : FlightStep::MoveLeft, std::fabs(dx));
  repeatKey(keys_, dy > 0 ? FlightStep::Descend : FlightStep::Climb, std::fabs(dy));

  const Skill& skill = kSkills[settings_.level - 1];
  const float flown = std::fabs(dx) + std::fabs(dy);
  if (jet.fuel - flown > kFuelReserve &&
      std::bernoulli_distribution(skill.wastedMoveOdds)(generator_)) {
    // Up or down, whichever stays inside the field.
    const float y = choice.pose.y;
    repeatKey(keys_, y > kCeilingY ? FlightStep::Climb : FlightStep::Descend, 1);
  }
}

void Pilot::planAim(const Game& game) {
  const Jet& jet = game.jet(settings_.soldier);
  const auto start = Clock::now();
  const AimChoice choice = chooseAngle(game, settings_.soldier);
  timed(secondsSince(start));
  float angle = choice.pose.angle;
  const Skill& skill = kSkills[settings_.level - 1];
  if (skill.aimError > 0) {
    // A person aims for the middle of what hits, and misses by a little.
    const float middle = std::round((choice.lowestHit + choice.highestHit)) / 2;
    const int error =
        std::uniform_int_distribution<int>(-skill.aimError, skill.aimError)(generator_);
    const FlightLimits& limits = flightLimitsOf(settings_.soldier);
    angle = std::clamp(middle + 0.5f * static_cast<float>(error), limits.minAngle, limits.maxAngle);
  }
  const float turns = std::fabs(angle - jet.angle) / 0.5f;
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
  const int miss = std::uniform_int_distribution<int>(-error, error)(generator_);
  releaseX_ = std::round((*first + *last) / 2) + static_cast<float>(miss);
}

void Pilot::timed(double seconds) {
  if (request_.ask == Ask::Turn) thinking_.totalSeconds += seconds;
  thinking_.longestSeconds = std::max(thinking_.longestSeconds, seconds);
}

}  // namespace zeva
