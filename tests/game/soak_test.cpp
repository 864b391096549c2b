// The soak: a long run of pseudo-random keys (a fixed seed, every key of every state)
// through many sorties, registrations and restart dialogs, headless. Nothing may fail,
// the call depth at a sortie start must not grow, and resident memory must stay flat.
// ZEVA_SOAK_KEYS sets the number of keys (the default is a short run of a few seconds).
#include "tests/game/soak.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "game/flow.h"
#include "machine/errors.h"
#include "backends/headless/headless_backend.h"
#include "backends/headless/script.h"
#include "machine/machine.h"
#include "tests/game/game_run.h"

namespace zeva {
namespace {

using testing::kSettledSortie;
using testing::SoakProbe;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory back for a while, so resident memory tells nothing.
constexpr bool kMemoryIsMeasurable = false;
constexpr std::size_t kDefaultKeys = 6000;
#else
constexpr bool kMemoryIsMeasurable = true;
constexpr std::size_t kDefaultKeys = 20000;
#endif

std::size_t keysToPlay() {
  const char* wanted = std::getenv("ZEVA_SOAK_KEYS");
  return wanted != nullptr ? std::strtoull(wanted, nullptr, 10) : kDefaultKeys;
}

TEST(Soak, RandomKeysThroughManySortiesLeaveNoTrace) {
  const std::size_t keys = keysToPlay();
  SoakProbe probe;
  testing::SoakBackend backend(testing::scriptOf(testing::randomKeyScript(keys, 1987)), probe);
  Machine machine(backend, 12 * 3600.0);
  // Esc leaves the game now and then; the players start it again on the same machine.
  for (bool scriptLeft = true; scriptLeft;) {
    Game game(machine);
    backend.watch(&game);
    ++probe.games;
    try {
      runGame(game);
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status(), 0);
      scriptLeft = false;
    }
    backend.watch(nullptr);
    probe.lastFlow = Flow::End;
    probe.dialogOpen = false;
  }
  const double growth = static_cast<double>(probe.lastBytes) - probe.settledBytes;
  std::cout << keys << " keys: " << probe.sorties << " sorties, " << probe.titles
            << " title screens, " << probe.restartDialogs << " restart dialogs, " << probe.games
            << " games; call depth " << probe.firstDepth << " at the first sortie, "
            << probe.lastDepth << " at the last; resident memory " << probe.settledBytes / 1024
            << " KiB at sortie " << kSettledSortie << ", " << probe.lastBytes / 1024
            << " KiB at the last\n";
  EXPECT_GT(probe.sorties, kMemoryIsMeasurable ? kSettledSortie : 10);
  EXPECT_GT(probe.titles, 1);
  EXPECT_GT(probe.restartDialogs, 1);
  EXPECT_EQ(probe.lastDepth, probe.firstDepth);
  if (kMemoryIsMeasurable) {
    EXPECT_LT(growth, 1024.0 * 1024.0);
  }
}

}  // namespace
}  // namespace zeva
