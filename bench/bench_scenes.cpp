#include <benchmark/benchmark.h>

#include <memory>

#include "platform/headless/headless_backend.h"
#include "platform/machine.h"
#include "platform/speaker.h"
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

}  // namespace

BENCHMARK(drawOneScene)->DenseRange(1, 9)->Unit(benchmark::kMillisecond);
