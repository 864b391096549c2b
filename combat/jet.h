#pragma once

#include <optional>

#include "game/state.h"

namespace zeva {

enum class FlightStep { MoveRight, MoveLeft, Climb, Descend, TurnClockwise, TurnCounterclockwise };

// Jets are given by number, 1 or 2.
void drawJet(Game& game, float jetNumber);
void redrawJet(Game& game, float jetNumber);
// One flight step of the soldier's jet; a Flow when it emptied the tank and so ended
// the sortie, nothing when the turn goes on.
std::optional<Flow> flyJet(Game& game, float soldierNumber, FlightStep step);
void crashJet(Game& game, float jetNumber);
Flow runOutOfFuel(Game& game, float soldierNumber);
void raiseShield(Game& game, float soldierNumber);

}  // namespace zeva
