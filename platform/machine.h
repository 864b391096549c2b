#pragma once

#include "platform/backend.h"
#include "platform/game_clock.h"
#include "platform/keyboard.h"
#include "platform/random_source.h"
#include "platform/screen.h"
#include "platform/speaker.h"

namespace zeva {

// Everything the game draws, hears, reads and waits through, over one back end.
struct Machine {
  Machine(Backend& backend, double startSecondsOfDay)
      : backend(backend),
        keyboard(backend, screen),
        speaker(backend),
        clock(backend, startSecondsOfDay) {}

  Backend& backend;
  Screen screen;
  Keyboard keyboard;
  Speaker speaker;
  GameClock clock;
  RandomSource random;
};

}  // namespace zeva
