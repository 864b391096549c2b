#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "backends/headless/headless_backend.h"
#include "backends/headless/script.h"
#include "game/flow.h"
#include "game/game.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "machine/speaker.h"
#include "scenes/scene.h"

namespace {

// One sortie's scene, drawn on a cleared field; the clock moves on a second each time
// so that every drawing is a fresh random picture.
void drawOneScene(benchmark::State& state) {
  zeva::HeadlessBackend backend;
  auto machine = std::make_unique<zeva::Machine>(backend, 12 * 3600.0);
  const auto sceneNumber = static_cast<float>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    backend.advance(zeva::kUnitsPerSecond);
    machine->screen.clearScreen();
    machine->screen.setColor(6);
    state.ResumeTiming();
    benchmark::DoNotOptimize(zeva::drawScene(*machine, sceneNumber));
  }
}

// The whole sortie set-up of a registered battle: top line, field, scene, jets and
// panel. Argument 0 lets the sortie pick its scene; 1 to 9 force one, as --scene does.
void startOneSortie(benchmark::State& state) {
  std::istringstream registration("key enter\ntype Ana\nkey enter\ntype Bia\nkey enter\n");
  zeva::HeadlessBackend backend(zeva::parseScript(registration, "registration"));
  auto machine = std::make_unique<zeva::Machine>(backend, 12 * 3600.0);
  auto game = std::make_unique<zeva::Game>(*machine);
  if (state.range(0) > 0) game->forcedScene = static_cast<int>(state.range(0));
  try {
    zeva::runGame(*game);  // title and names, then the first key loop waits for keys
  } catch (const zeva::ProgramEnd&) {
  }
  // The key loop ended on an empty read; a drawn pixel makes the next read no wait.
  machine->screen.plot(0, 0);
  for (auto _ : state) {
    state.PauseTiming();
    backend.advance(zeva::kUnitsPerSecond);
    machine->keyboard.press(" ");  // the space bar that ends the wait between sorties
    state.ResumeTiming();
    benchmark::DoNotOptimize(zeva::startSortie(*game));
  }
}

}  // namespace

BENCHMARK(drawOneScene)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(startOneSortie)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);
