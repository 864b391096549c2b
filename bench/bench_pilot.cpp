// Battles between computer pilots, headless and at fixed clocks: who wins, how many
// shots a hit takes at each level, how long the pilots think, and how long a whole
// battle takes to run.
#include <benchmark/benchmark.h>

#include "bench/pilot_battles.h"

namespace {

using zeva::bench::fightBattle;
using zeva::bench::PairingFigures;

// Level 3 against the level given, half the battles on each side of the field.
void levelThreeAgainst(benchmark::State& state) {
  const int other = static_cast<int>(state.range(0));
  const int battles = static_cast<int>(state.range(1));
  for (auto _ : state) {
    PairingFigures figures;
    for (int battle = 0; battle < battles; ++battle) figures.fight(other, battle);
    const zeva::ThinkingTime& three = figures.thinking[3];
    state.counters["battles"] = battles;
    state.counters["level3_win_share"] = static_cast<double>(figures.wins) / battles;
    state.counters["level3_hits_per_shot"] = figures.hitsPerShot(3);
    state.counters["other_hits_per_shot"] = figures.hitsPerShot(other);
    // Turns in which level 3's search found a hitting plan within its fuel, and of
    // those, the share it fired a shot forecast to hit.
    state.counters["level3_plan_share"] = static_cast<double>(three.turnsWithAHit) / three.turns;
    state.counters["level3_plan_taken"] =
        static_cast<double>(three.turnsAimedToHit) / three.turnsWithAHit;
    state.counters["level3_mean_ms"] = figures.meanMs(3);
    state.counters["level3_worst_ms"] = figures.worstMs(3);
    state.counters["other_mean_ms"] = figures.meanMs(other);
    state.counters["other_worst_ms"] = figures.worstMs(other);
  }
}

// One whole battle of two level-2 pilots.
void wholeBattle(benchmark::State& state) {
  int battle = 0;
  for (auto _ : state) benchmark::DoNotOptimize(fightBattle(2, 2, battle++));
}

}  // namespace

BENCHMARK(levelThreeAgainst)
    ->ArgsProduct({{1, 2}, {200, 30}})
    ->ArgNames({"level", "battles"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(wholeBattle)->Unit(benchmark::kMillisecond);
