#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>

#include "pilot/key_request.h"
#include "pilot/search.h"

namespace zeva {

struct Game;

struct PilotSettings {
  SoldierNumber soldier = kSoldier2;
  std::string name = "COMPUTADOR";  // code page 437, typed as given
  int level = 2;                    // 1 aims worst, 3 best
  std::uint32_t seed = 1;           // of the pilot's own generator, never the game's
};

// How the pilot thought, for the figures of a measured run.
struct ThinkingTime {
  int turns = 0;               // turns it chose a shot for
  int turnsWithAHit = 0;       // turns its search found a hitting plan in
  int turnsAimedToHit = 0;     // turns it fired a shot forecast to hit
  int decisions = 0;           // timed pieces of choosing, attacks included
  double totalSeconds = 0;     // all its choosing in those turns
  double decisionSeconds = 0;  // all its decisions, attacks included
  double longestSeconds = 0;   // the longest decision
};

// The computer flying one soldier. It reads the game's state and picture, never writes
// them, and answers the game's reads of the keyboard with the keys a person would press.
class Pilot {
 public:
  explicit Pilot(const PilotSettings& settings);

  SoldierNumber soldier() const { return settings_.soldier; }
  // Every read of the keyboard, whoever it is for: a new request starts the work over.
  void observe(const KeyRequest& request);
  // The key to press at this read of a request of this pilot's, or "" for none.
  // `waiting` as PollState has it: only the helicopter's flight, which never
  // waits, takes a key at other reads.
  std::string keyAt(const Game& game, bool waiting);
  // The next read starts the work over, as at a new request.
  void startOver() { request_ = {}; }
  // A person pressed Esc: from now on it heads for the way out.
  void leave() { leaving_ = true; }

  const ThinkingTime& thinkingTime() const { return thinking_; }

 private:
  enum class Stage { Fly, Shield, Aim, Fired };
  enum class AttackStage { Announced, Draining, Flying };

  std::string turnKey(const Game& game);
  std::string helicopterKey(const Game& game, bool waiting);
  void planFlight(const Game& game);
  void flyTo(const Game& game, float x, float y);
  bool needsShield(const Game& game);
  void planAim(const Game& game);
  void chooseRelease(const Game& game);
  void timed(double seconds);

  PilotSettings settings_;
  std::mt19937 generator_;
  bool leaving_ = false;
  KeyRequest request_;
  std::size_t typed_ = 0;
  Stage stage_ = Stage::Fly;
  AttackStage attack_ = AttackStage::Announced;
  bool releaseSought_ = false;
  std::optional<float> releaseX_;  // where the helicopter drops the bomb
  std::deque<std::string> keys_;
  CourseCache courses_;
  bool planHits_ = false;  // the flight of this turn heads for a hitting shot
  ThinkingTime thinking_;
};

}  // namespace zeva
