#pragma once

#include <array>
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

// The six points of a jet's outline at its place and heading.
std::array<PointF, 6> jetOutline(const Jet& jet, float size);
// A jet as given, outside the records (the title's pictures).
void drawJetFigure(Screen& screen, const Jet& jet, float size);

// The jet's heading as its soldier reads it: degrees up or down from the horizontal.
float angleFromHorizontal(const Jet& jet, SoldierNumber soldierNumber);

// Jets are given by number, 1 or 2. drawJet keeps the outline it drew in the jet.
void drawJet(Game& game, SoldierNumber jetNumber);
void redrawJet(Game& game, SoldierNumber jetNumber);
// One flight step of the soldier's jet; a Flow when it emptied the tank and so ended
// the sortie, nothing when the turn goes on.
std::optional<Flow> flyJet(Game& game, SoldierNumber soldierNumber, FlightStep step);
// The jet falls to the ground, spinning; the sortie ends after it.
void crashJet(Game& game, SoldierNumber jetNumber);
Flow runOutOfFuel(Game& game, SoldierNumber soldierNumber);
void raiseShield(Game& game, SoldierNumber soldierNumber);

}  // namespace zeva
