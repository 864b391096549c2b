// The computer pilots' figures in the page's build: level 3 against levels 1 and 2 over
// the same battles as the native benchmark, printed as lines of text. Built with the
// page's libraries and flags by tests/web/measure_pilot.sh, and run in headless Chromium.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

#include "bench/pilot_battles.h"

int main(int argc, char** argv) {
  const int battles = argc > 1 ? std::atoi(argv[1]) : 200;
  if (battles < 1) {
    std::fprintf(stderr, "pilot_decisions: the battles must be a whole number above 0\n");
    return 2;
  }
  for (const int other : {1, 2}) {
    zeva::bench::PairingFigures figures;
    for (int battle = 0; battle < battles; ++battle) {
      figures.fight(other, battle);
      // The browser's turn between battles, as the page gives it at every wait.
      emscripten_sleep(0);
    }
    const zeva::ThinkingTime& three = figures.thinking[3];
    std::printf(
        "level 3 against level %d: %d battles, level 3 won %d; hits per shot %.3f, the other "
        "%.3f; hitting plans in %.1f %% of turns; decisions of level 3 mean %.2f ms, worst "
        "%.1f ms (%d decisions); of the other mean %.2f ms, worst %.1f ms\n",
        other, figures.battles, figures.wins, figures.hitsPerShot(3), figures.hitsPerShot(other),
        100.0 * three.turnsWithAHit / three.turns, figures.meanMs(3), figures.worstMs(3),
        three.decisions, figures.meanMs(other), figures.worstMs(other));
    std::fflush(stdout);
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}
