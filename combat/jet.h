#pragma once

#include <optional>

#include "state/game.h"

namespace zeva {

enum class FlightStep { MoveRight, MoveLeft, Climb, Descend, TurnClockwise, TurnCounterclockwise };

// Where each soldier's jet may fly and point; no jet climbs above kCeilingY, none
// descends below the scene's floorY.
struct FlightLimits {
  float minX, maxX, minAngle, maxAngle;
};
const FlightLimits& flightLimitsOf(SoldierNumber soldierNumber);
inline constexpr float kCeilingY = 70;

// Jets are given by number, 1 or 2.
void drawJet(Game& game, SoldierNumber jetNumber);
void redrawJet(Game& game, SoldierNumber jetNumber);
// One flight step of the soldier's jet; a Flow when it emptied the tank and so ended
// the sortie, nothing when the turn goes on.
std::optional<Flow> flyJet(Game& game, SoldierNumber soldierNumber, FlightStep step);
void crashJet(Game& game, SoldierNumber jetNumber);
Flow runOutOfFuel(Game& game, SoldierNumber soldierNumber);
void raiseShield(Game& game, SoldierNumber soldierNumber);

}  // namespace zeva
