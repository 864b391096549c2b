// Pacing through the real back end: the game's time against the steady clock while
// tones are played with a picture changing and keys arriving. Run it with SDL's dummy
// audio, under Xvfb or with the dummy video driver:
//   SDL_AUDIODRIVER=dummy xvfb-run -a build/bench_window_pacing
// Counters: wall_over_model is the steady clock's time from the first tone to the end
// of the last over the sum of the Speaker units played; lag_first_ms and lag_last_ms are how far
// the steady clock was past each tone's start in the schedule, at most, over the first and the last
// tenth of the tones (a drift grows from one to the other); slip_units is the time the schedule
// lost to waits that came too late.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "backends/sdl/sdl_backend.h"
#include "machine/machine.h"

namespace zeva {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Types a key every 33 ms, as a key held down repeats, until stopped.
class KeysArriving {
 public:
  KeysArriving()
      : thread_([this] {
          while (!stop_) {
            SDL_Event event{};
            event.type = SDL_TEXTINPUT;
            event.text.text[0] = 'z';
            SDL_PushEvent(&event);
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
          }
        }) {}
  ~KeysArriving() {
    stop_ = true;
    thread_.join();
  }
  KeysArriving(const KeysArriving&) = delete;
  KeysArriving& operator=(const KeysArriving&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Plays `play` (which gets the machine and the step number) `steps` times and reports
// the counters above.
void measurePacing(benchmark::State& state, int steps,
                   const std::function<void(Machine&, int)>& play) {
  SdlBackend backend{SdlOptions{.fullscreen = false, .sound = true}};
  // The first second of a new window presents its frames several times slower (the
  // display and the audio thread are still settling); the game spends it on the title.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  for (auto _ : state) {
    Machine machine(backend, 0);
    SoundLog log;
    machine.speaker.setObserver(&log);
    const auto steadyUnits = [start = SteadyClock::now()] {
      return std::chrono::duration<double>(SteadyClock::now() - start).count() * kUnitsPerSecond;
    };
    std::vector<double> lags;
    KeysArriving keys;
    // Past the last wait's deadline, the game's time is the steady clock again.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double origin = backend.now() - steadyUnits();
    for (int step = 0; step < steps; ++step) {
      const std::size_t before = log.entries.size();
      play(machine, step);
      if (log.entries.size() > before) {
        lags.push_back(origin + steadyUnits() - log.entries.back().start);
      }
      machine.keyboard.pollKey();
    }
    backend.waitUntil(machine.speaker.queueEnd());
    const double wall = steadyUnits();
    double model = 0;
    for (const SoundLog::Entry& entry : log.entries) model += entry.units;
    double slip = 0;
    for (std::size_t i = 1; i < log.entries.size(); ++i) {
      const SoundLog::Entry& previous = log.entries[i - 1];
      slip += log.entries[i].start - (previous.start + previous.units);
    }
    const std::size_t tenth = std::max<std::size_t>(1, lags.size() / 10);
    const auto worst = [](auto first, auto last) { return *std::max_element(first, last); };
    const double unitsPerMs = kUnitsPerSecond / 1000;
    const double played = origin + wall - log.entries.front().start;
    state.SetIterationTime(played / kUnitsPerSecond);
    state.counters["wall_over_model"] = played / model;
    state.counters["lag_first_ms"] = worst(lags.begin(), lags.begin() + tenth) / unitsPerMs;
    state.counters["lag_last_ms"] = worst(lags.end() - tenth, lags.end()) / unitsPerMs;
    state.counters["slip_units"] = slip;
  }
}

constexpr float kOneUnit = 1.0f / 22;  // ticks

void OneUnitTones(benchmark::State& state) {
  measurePacing(state, 1000, [](Machine& machine, int step) {
    machine.screen.plot(static_cast<float>(step % 600), 200, 12);
    machine.speaker.tone(1000, kOneUnit);
  });
}

void OneTickTones(benchmark::State& state) {
  measurePacing(state, 100, [](Machine& machine, int step) {
    machine.screen.plot(static_cast<float>(step), 200, 12);
    machine.speaker.tone(static_cast<float>(200 + 10 * step), 1);
  });
}

void Shot(benchmark::State& state) {
  // One pixel of trail and one 0.023-tick tone whose pitch follows the height per step.
  measurePacing(state, 520, [](Machine& machine, int step) {
    const float y = 300 - static_cast<float>(step) * 0.4f;
    machine.screen.plot(static_cast<float>(60 + step), y, 12);
    machine.speaker.tone(y + 900, 0.023f);
  });
}

void TuneThenTones(benchmark::State& state) {
  measurePacing(state, 400, [](Machine& machine, int step) {
    if (step == 0) {
      machine.speaker.playMusic("MB o3 L8 E D+ E D+ E o2 B o3 D C L2 o2 A");
      return;
    }
    machine.screen.plot(static_cast<float>(step), 220, 12);
    machine.speaker.tone(1000 + static_cast<float>(step), kOneUnit);
  });
}

BENCHMARK(OneUnitTones)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OneTickTones)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Shot)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(TuneThenTones)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zeva
