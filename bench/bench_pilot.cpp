// Battles between computer pilots, headless and at fixed clocks: who wins, how many
// shots a hit takes at each level, how long the pilots think, and how long a whole
// battle takes to run.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "game/flow.h"
#include "pilot/pilot_backend.h"
#include "platform/errors.h"
#include "platform/headless/headless_backend.h"
#include "platform/machine.h"
#include "state/game.h"

namespace {

using zeva::kSoldier1;
using zeva::kSoldier2;

struct BattleFigures {
  std::array<int, 2> levels{};
  std::array<float, 2> shots{};
  std::array<int, 2> hits{};
  int winner = -1;  // soldier index
  std::array<zeva::ThinkingTime, 2> thinking;
};

// Ends the run once the battle report is over, and counts every rise in rank as a hit.
class UntilReport : public zeva::Backend {
 public:
  UntilReport(zeva::Backend& inner, BattleFigures& figures) : inner_(inner), figures_(figures) {}
  void watch(const zeva::Game& game) { game_ = &game; }

  double now() override { return inner_.now(); }
  void waitUntil(double units) override { inner_.waitUntil(units); }
  void pollKeys(zeva::Keyboard& keyboard, bool waiting) override {
    for (const zeva::SoldierNumber soldier : {kSoldier1, kSoldier2}) {
      const float rank = game_->soldier(soldier).rank;
      if (rank > ranks_[soldier.index()]) ++figures_.hits[soldier.index()];
      ranks_[soldier.index()] = rank;
    }
    if (game_->flow == zeva::Flow::EndMenu) throw zeva::ProgramEnd(0);
    inner_.pollKeys(keyboard, waiting);
  }
  void queueSound(double start, int frequency, int units) override {
    inner_.queueSound(start, frequency, units);
  }
  void stopSound() override { inner_.stopSound(); }

 private:
  zeva::Backend& inner_;
  BattleFigures& figures_;
  const zeva::Game* game_ = nullptr;
  std::array<float, 2> ranks_{1, 1};
};

BattleFigures fightBattle(int level1, int level2, int battle) {
  BattleFigures figures;
  figures.levels = {level1, level2};
  zeva::HeadlessBackend headless;
  zeva::PilotBackend pilots(headless, 0);
  // A new clock for every battle: its scenes, and the seeds of both pilots.
  const double clock = 8 * 3600.0 + 37 * battle;
  const auto seed = static_cast<std::uint32_t>(clock);
  pilots.addPilot({.soldier = kSoldier1, .name = "UM", .level = level1, .seed = seed * 2});
  pilots.addPilot({.soldier = kSoldier2, .name = "DOIS", .level = level2, .seed = seed * 2 + 1});
  UntilReport backend(pilots, figures);
  zeva::Machine machine(backend, clock);
  zeva::Game game(machine);
  pilots.attach(game, machine.screen);
  backend.watch(game);
  try {
    zeva::runGame(game);
  } catch (const zeva::ProgramEnd&) {
  }
  for (const zeva::SoldierNumber soldier : {kSoldier1, kSoldier2}) {
    figures.shots[soldier.index()] = game.soldier(soldier).totalShots;
    if (game.soldier(soldier).rank > 10) figures.winner = static_cast<int>(soldier.index());
    figures.thinking[soldier.index()] = pilots.pilots()[soldier.index()]->thinkingTime();
  }
  return figures;
}

// Level 3 against the level given, half the battles on each side of the field.
void levelThreeAgainst(benchmark::State& state) {
  const int other = static_cast<int>(state.range(0));
  const int battles = static_cast<int>(state.range(1));
  for (auto _ : state) {
    int wins = 0;
    std::array<double, 4> shots{}, hits{};  // by level
    double thinking = 0, longest = 0;
    int turns = 0;
    for (int battle = 0; battle < battles; ++battle) {
      const bool threeOnTheLeft = battle % 2 == 0;
      const BattleFigures figures =
          threeOnTheLeft ? fightBattle(3, other, battle) : fightBattle(other, 3, battle);
      const int three = threeOnTheLeft ? 0 : 1;
      wins += figures.winner == three;
      for (int side = 0; side < 2; ++side) {
        shots[figures.levels[side]] += figures.shots[side];
        hits[figures.levels[side]] += figures.hits[side];
        thinking += figures.thinking[side].totalSeconds;
        turns += figures.thinking[side].turns;
        longest = std::max(longest, figures.thinking[side].longestSeconds);
      }
    }
    state.counters["battles"] = battles;
    state.counters["level3_win_share"] = static_cast<double>(wins) / battles;
    state.counters["level3_shots_per_hit"] = shots[3] / hits[3];
    state.counters["other_shots_per_hit"] = shots[other] / hits[other];
    state.counters["ms_per_turn"] = 1000 * thinking / turns;
    state.counters["longest_ms"] = 1000 * longest;
  }
}

// One whole battle of two level-2 pilots.
void wholeBattle(benchmark::State& state) {
  int battle = 0;
  for (auto _ : state) benchmark::DoNotOptimize(fightBattle(2, 2, battle++));
}

}  // namespace

BENCHMARK(levelThreeAgainst)
    ->ArgsProduct({{1, 2}, {200}})
    ->ArgNames({"level", "battles"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(wholeBattle)->Unit(benchmark::kMillisecond);
