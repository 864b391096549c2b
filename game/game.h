#pragma once

#include <optional>
#include <string>

#include "game/flow_point.h"
#include "state/game_state.h"

namespace zeva {

// The one game-state object: it lives for the whole run, and knows where the flow is.
struct Game : GameState {
  using GameState::GameState;

  Flow flow = Flow::Title;
  // True while the restart dialog waits: the dialog returns to its caller, so it is no
  // flow point of its own. Left set when the program ends inside it.
  bool restartDialogOpen = false;
  // Set by --scene: every sortie is fought over this scene (the draw still happens).
  std::optional<int> forcedScene;
  // Set by --mute: the sound factor starts at 0, as if S had been pressed.
  bool startMuted = false;
};

// The game state as one JSON object, under the name of its flow point ("askRestart"
// while the restart dialog waits).
std::string gameStateJson(const Game& game);

}  // namespace zeva
