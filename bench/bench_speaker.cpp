// The Speaker's own cost per tone, with the headless clock jumping instead of waiting.
#include <benchmark/benchmark.h>

#include "backends/headless/headless_backend.h"
#include "machine/speaker.h"

namespace zeva {
namespace {

void TenThousandForegroundTones(benchmark::State& state) {
  for (auto _ : state) {
    // A new backend and Speaker in each pass start the clock and the queue afresh, so no pass
    // inherits the last one's tones; building them is timed too.
    HeadlessBackend backend;
    Speaker speaker(backend);
    for (int i = 0; i < 10000; ++i) speaker.tone(400.0f + static_cast<float>(i % 2000), 0.3f);
    benchmark::DoNotOptimize(speaker.queueEnd());
  }
}
BENCHMARK(TenThousandForegroundTones)->Unit(benchmark::kMicrosecond);

void TenThousandForegroundTonesLogged(benchmark::State& state) {
  for (auto _ : state) {
    HeadlessBackend backend;
    Speaker speaker(backend);
    // The log starts empty in each pass, so the time beyond TenThousandForegroundTones is the cost
    // of recording the tones, growth of the entries included.
    SoundLog log;
    speaker.setObserver(&log);
    for (int i = 0; i < 10000; ++i) speaker.tone(400.0f + static_cast<float>(i % 2000), 0.3f);
    benchmark::DoNotOptimize(log.entries.data());
  }
}
BENCHMARK(TenThousandForegroundTonesLogged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zeva
