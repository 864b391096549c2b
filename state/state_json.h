#pragma once

#include <string>
#include <string_view>

#include "state/game_state.h"

namespace zeva {

// The game state as one JSON object (texts in UTF-8), for traces and state files:
// {"flow":NAME,"soldiers":[S1,S2],"jets":[J1,J2],"battle":B}, NAME the flow point's.
std::string gameStateJson(const GameState& game, std::string_view flowPointName);

}  // namespace zeva
