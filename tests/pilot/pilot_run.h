#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "backends/headless/script.h"
#include "game/flow.h"
#include "game/game.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "pilot/pilot_backend.h"
#include "tests/game/game_run.h"

namespace zeva::testing {

// A key the game read, with where the game stood when it read it.
struct KeyRead {
  std::string key;
  Flow flow;
  SoldierNumber turn;
  int cursorRow;
};

// The real game over the headless back end, with computer pilots between the two.
struct PilotRun {
  explicit PilotRun(const std::string& script, std::vector<PilotSettings> settings,
                    double startSecondsOfDay = 12 * 3600, double keyInterval = 0)
      : headless(scriptOf(script)),
        pilots(headless, keyInterval),
        machine(pilots, startSecondsOfDay),
        game(machine) {
    for (const PilotSettings& each : settings) pilots.addPilot(each);
    pilots.attach(game);
    machine.speaker.setObserver(&sounds);
    machine.keyboard.setKeyObserver([this](double, const std::string& key) {
      reads.push_back({key, game.flow, game.battle.turn, game.screen.cursorRow()});
      if (onRead) onRead(reads.back());
    });
  }

  // True when the script ran out while a person's key was wanted (or onRead ended the
  // run), false when the game itself ended.
  bool run() { return runUntilEnd(game); }

  HeadlessBackend headless;
  PilotBackend pilots;
  Machine machine;
  Game game;
  SoundLog sounds;
  std::vector<KeyRead> reads;
  std::function<void(const KeyRead&)> onRead;
};

}  // namespace zeva::testing
