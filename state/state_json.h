#pragma once

#include <string>

#include "state/game.h"

namespace zeva {

// The game state as one JSON object (texts in UTF-8), for traces and state files:
// {"flow":NAME,"soldiers":[S1,S2],"jets":[J1,J2],"battle":B}.
std::string gameStateJson(const Game& game);

}  // namespace zeva
