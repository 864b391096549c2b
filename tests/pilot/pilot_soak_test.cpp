// The soak with aimed shots: computer pilots play whole battles, headless, through many
// sorties and battle reports, either both soldiers (a demo) or soldier 2 against random
// keys. Nothing may fail, the call depth at a sortie start must not grow, and resident
// memory must stay flat. ZEVA_SOAK_SORTIES sets the number of sorties of each run (the
// default is a short run of a few seconds).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "game/flow.h"
#include "game/game.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "pilot/pilot_backend.h"
#include "tests/game/soak.h"
#include "tests/pilot/pilot_run.h"

namespace zeva::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back for a while, so resident memory tells nothing.
constexpr bool kMemoryIsMeasurable = false;
constexpr int kDefaultSorties = 16;  // past the first battle and its report
#else
constexpr bool kMemoryIsMeasurable = true;
constexpr int kDefaultSorties = 150;
#endif

int sortiesToPlay() {
  const char* wanted = std::getenv("ZEVA_SOAK_SORTIES");
  return wanted != nullptr ? std::atoi(wanted) : kDefaultSorties;
}

// The soak's keys and probe, and the players walking away once enough sorties began.
class SortieLimitBackend : public SoakBackend {
 public:
  SortieLimitBackend(Script script, SoakProbe& probe, int sorties)
      : SoakBackend(std::move(script), probe), probe_(probe), sorties_(sorties) {}
  void pollKeys(KeyBuffer& keys, PollState state) override {
    SoakBackend::pollKeys(keys, state);
    if (probe_.sorties >= sorties_) {
      reached_ = true;
      throw ProgramEnd(0);
    }
  }
  bool reached() const { return reached_; }

 private:
  SoakProbe& probe_;
  int sorties_;
  bool reached_ = false;
};

struct SoakCase {
  const char* name;
  std::vector<PilotSettings> pilots;
  int randomKeysPerSortie;  // 0: the pilots answer every wait
  bool pilotsOnly;          // then every battle won goes on to its report
};

void PrintTo(const SoakCase& soak, std::ostream* out) { *out << soak.name; }

class PilotSoak : public ::testing::TestWithParam<SoakCase> {};

TEST_P(PilotSoak, FinishesBattlesAndLeavesNoTrace) {
  const SoakCase& soak = GetParam();
  const int sorties = sortiesToPlay();
  const auto started = std::chrono::steady_clock::now();
  SoakProbe probe;
  const std::size_t keys = static_cast<std::size_t>(soak.randomKeysPerSortie) * sorties;
  SortieLimitBackend keyboard(scriptOf(randomKeyScript(keys, 1987)), probe, sorties);
  // Esc or a blank first name leaves the game; the players start it again, the
  // computer anew (once it has seen Esc it heads for the way out for good).
  for (bool playersLeft = true; playersLeft;) {
    PilotBackend pilots(keyboard, 0);
    for (const PilotSettings& each : soak.pilots) pilots.addPilot(each);
    Machine machine(pilots, 12 * 3600.0);
    Game game(machine);
    pilots.attach(game);
    keyboard.watch(&game);
    ++probe.games;
    try {
      runGame(game);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status(), 0);
      playersLeft = false;
    }
    keyboard.watch(nullptr);
    probe.lastFlow = Flow::End;
    probe.dialogOpen = false;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double growth = static_cast<double>(probe.lastBytes) - probe.settledBytes;
  std::cout << soak.name << ": " << probe.sorties << " sorties, " << probe.battlesWon
            << " battles won, " << probe.reports << " battle reports, " << probe.titles
            << " title screens, " << probe.restartDialogs << " restart dialogs, " << probe.games
            << " games in " << seconds << " s; call depth " << probe.firstDepth
            << " at the first sortie, " << probe.lastDepth << " at the last; resident memory "
            << probe.settledBytes / 1024 << " KiB at sortie " << kSettledSortie << ", "
            << probe.lastBytes / 1024 << " KiB at the last\n";
  EXPECT_TRUE(keyboard.reached()) << "the keys ran out, or the pilots left a wait unanswered";
  EXPECT_EQ(probe.sorties, sorties);
  if (soak.pilotsOnly) {
    EXPECT_EQ(probe.games, 1);  // the pilots never leave by themselves
    EXPECT_GT(probe.battlesWon, 0);
    // The run may stop under the last end-of-battle message.
    EXPECT_GE(probe.reports, probe.battlesWon - 1);
  }
  EXPECT_EQ(probe.lastDepth, probe.firstDepth);
  if (kMemoryIsMeasurable && sorties > kSettledSortie) {
    EXPECT_LT(growth, 1024.0 * 1024.0);
  }
}

PilotSettings pilot(SoldierNumber soldier, int level, std::uint32_t seed) {
  return {.soldier = soldier, .name = "COMPUTADOR", .level = level, .seed = seed};
}

INSTANTIATE_TEST_SUITE_P(
    Soak, PilotSoak,
    ::testing::Values(
        SoakCase{"TwoPilots", {pilot(kSoldier1, 3, 11), pilot(kSoldier2, 1, 12)}, 0, true},
        SoakCase{"PilotAgainstRandomKeys", {pilot(kSoldier2, 2, 21)}, 200, false}),
    [](const ::testing::TestParamInfo<SoakCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zeva::testing
