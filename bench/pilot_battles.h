// Battles between computer pilots, headless and at fixed clocks, for the figures of the
// native benchmark and of the page's build alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "game/flow.h"
#include "game/game.h"
#include "machine/backend.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "pilot/pilot_backend.h"

namespace zeva::bench {

struct BattleFigures {
  std::array<int, 2> levels{};
  std::array<float, 2> shots{};
  std::array<int, 2> hits{};
  int winner = -1;  // soldier index
  std::array<ThinkingTime, 2> thinking;
};

// Virtual time, as the headless runner keeps it with no script: whatever would wait moves
// the clock on at once, and a wait no pilot answers ends the run. The page's build has
// no script reader.
class VirtualTime : public Backend {
 public:
  double now() override { return now_; }
  void waitUntil(double units) override { now_ = std::max(now_, units); }
  void pollKeys(KeyBuffer&, PollState state) override {
    if (state.waiting) throw ProgramEnd(0);
  }
  void queueSound(double, int, int) override {}
  void stopSound() override {}

 private:
  double now_ = 0;
};

// Ends the run once the battle report is over, and counts every rise in rank as a hit.
class UntilReport : public Stage {
 public:
  UntilReport(Backend& inner, BattleFigures& figures) : Stage(inner), figures_(figures) {}
  void watch(const Game& game) { game_ = &game; }

  void pollKeys(KeyBuffer& keys, PollState state) override {
    for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
      const float rank = game_->soldier(soldier).rank;
      if (rank > ranks_[soldier.index()]) ++figures_.hits[soldier.index()];
      ranks_[soldier.index()] = rank;
    }
    if (game_->flow == Flow::EndMenu) throw ProgramEnd(0);
    inner().pollKeys(keys, state);
  }

 private:
  BattleFigures& figures_;
  const Game* game_ = nullptr;
  std::array<float, 2> ranks_{1, 1};
};

inline BattleFigures fightBattle(int level1, int level2, int battle) {
  BattleFigures figures;
  figures.levels = {level1, level2};
  VirtualTime clockOnly;
  PilotBackend pilots(clockOnly, 0);
  // A new clock for every battle: its scenes, and the seeds of both pilots.
  const double clock = 8 * 3600.0 + 37 * battle;
  const auto seed = static_cast<std::uint32_t>(clock);
  pilots.addPilot({.soldier = kSoldier1, .name = "UM", .level = level1, .seed = seed * 2});
  pilots.addPilot({.soldier = kSoldier2, .name = "DOIS", .level = level2, .seed = seed * 2 + 1});
  UntilReport backend(pilots, figures);
  Machine machine(backend, clock);
  Game game(machine);
  pilots.attach(game);
  backend.watch(game);
  try {
    runGame(game);
  } catch (const ProgramEnd&) {
  }
  for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
    figures.shots[soldier.index()] = game.soldier(soldier).totalShots;
    if (game.soldier(soldier).rank > 10) figures.winner = static_cast<int>(soldier.index());
    figures.thinking[soldier.index()] = pilots.pilots()[soldier.index()]->thinkingTime();
  }
  return figures;
}

// The figures of level 3 against another level, summed over battles.
struct PairingFigures {
  int battles = 0;
  int wins = 0;                            // of level 3
  std::array<double, 4> shots{};           // by level
  std::array<double, 4> hits{};            // by level
  std::array<ThinkingTime, 4> thinking{};  // by level

  // Level 3 on the left in every other battle.
  void fight(int other, int battle) {
    const bool threeOnTheLeft = battle % 2 == 0;
    const BattleFigures figures =
        threeOnTheLeft ? fightBattle(3, other, battle) : fightBattle(other, 3, battle);
    ++battles;
    wins += figures.winner == (threeOnTheLeft ? 0 : 1);
    for (int side = 0; side < 2; ++side) {
      const int level = figures.levels[side];
      shots[level] += figures.shots[side];
      hits[level] += figures.hits[side];
      const ThinkingTime& each = figures.thinking[side];
      ThinkingTime& sum = thinking[level];
      sum.turns += each.turns;
      sum.turnsWithAHit += each.turnsWithAHit;
      sum.turnsAimedToHit += each.turnsAimedToHit;
      sum.decisions += each.decisions;
      sum.decisionSeconds += each.decisionSeconds;
      sum.longestSeconds = std::max(sum.longestSeconds, each.longestSeconds);
    }
  }

  double hitsPerShot(int level) const { return hits[level] / shots[level]; }
  double meanMs(int level) const {
    return 1000 * thinking[level].decisionSeconds / thinking[level].decisions;
  }
  double worstMs(int level) const { return 1000 * thinking[level].longestSeconds; }
};

}  // namespace zeva::bench
