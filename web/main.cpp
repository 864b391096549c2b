// The game on a web page: the page passes its URL parameters as options.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/runner.h"
#include "game/flow.h"
#include "platform/errors.h"
#include "platform/game_clock.h"
#include "platform/machine.h"
#include "platform/web/web_backend.h"
#include "state/game.h"

extern "C" void zeva_bridge_game_over(int status);

namespace {

// After the game's last tone, the page waits until it has sounded, but no longer.
constexpr double kMaxDrainSeconds = 1.0;

// Only what a page can use: a clock for tests and a battlefield.
bool availableOnThePage(const zeva::Options& options) {
  return !options.window && !options.headless && options.scriptPath.empty() &&
         options.tracePath.empty() && options.screenshotPath.empty() && !options.help &&
         !options.version;
}

int play(const zeva::Options& options) {
  zeva::WebBackend backend(zeva::WebOptions{.fixedClock = options.clockSeconds.has_value()});
  auto machine = std::make_unique<zeva::Machine>(
      backend, options.clockSeconds.value_or(zeva::localSecondsOfDay()));
  auto game = std::make_unique<zeva::Game>(*machine);
  game->forcedScene = options.scene;
  backend.attach(machine->screen, machine->speaker);
  try {
    zeva::runGame(*game);
    const double limit = backend.now() + kMaxDrainSeconds * zeva::kUnitsPerSecond;
    backend.waitUntil(std::min(machine->speaker.queueEnd(), limit));
  } catch (const zeva::ProgramEnd& end) {
    return end.status();
  }
  backend.present();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  int status = 0;
  try {
    const zeva::Options options = zeva::parseOptions(arguments);
    if (!availableOnThePage(options))
      throw zeva::OptionError("the page takes only clock and scene");
    status = play(options);
  } catch (const zeva::OptionError& error) {
    std::fprintf(stderr, "zeva: %s\n", error.what());
    status = zeva::kExitBadInput;
  } catch (const zeva::IllegalFunctionCall& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = zeva::kExitIllegalFunctionCall;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zeva: %s\n", error.what());
    status = zeva::kExitFailure;
  }
  zeva_bridge_game_over(status);
  return status;
}
