#include <benchmark/benchmark.h>

#include <memory>

#include "backends/headless/headless_backend.h"
#include "combat/jet.h"
#include "combat/shot.h"
#include "machine/machine.h"
#include "state/game_state.h"

namespace {

// A sortie's jets on an empty field with the sound off, so nothing waits.
struct Field {
  Field() {
    machine->screen.openScreen();
    zeva::resetBattle(game, "ANA", "BIA");
    zeva::resetSortie(game);
    game.battle.soundFactor = 0;
    game.jet(1).y = 200;
    game.jet(2).y = 120;
  }
  zeva::HeadlessBackend backend;
  std::unique_ptr<zeva::Machine> machine = std::make_unique<zeva::Machine>(backend, 12 * 3600.0);
  zeva::GameState game{*machine};
};

// A level shot of soldier 1 from his nose to the far edge, its trail wiped again.
void fireAcrossTheField(benchmark::State& state) {
  Field field;
  for (auto _ : state) {
    state.PauseTiming();
    field.machine->screen.clearScreen();
    zeva::drawJet(field.game.screen, field.game.jet(1), field.game.battle.jetSize);
    field.game.battle.turn = 1;
    state.ResumeTiming();
    benchmark::DoNotOptimize(zeva::fireShot(field.game, 1));
  }
}

// A jet spinning down from the top of the field to the bottom.
void crashFromTheTop(benchmark::State& state) {
  Field field;
  for (auto _ : state) {
    state.PauseTiming();
    field.machine->screen.clearScreen();
    field.game.jet(2).y = 70;
    zeva::drawJet(field.game.screen, field.game.jet(2), field.game.battle.jetSize);
    state.ResumeTiming();
    zeva::crashJet(field.game, 2);
  }
}

}  // namespace

BENCHMARK(fireAcrossTheField)->Unit(benchmark::kMicrosecond);
BENCHMARK(crashFromTheTop)->Unit(benchmark::kMicrosecond);
