#pragma once

#include <array>

#include "combat/outcome.h"
#include "state/game_state.h"

namespace zeva {

enum class FlightStep { MoveRight, MoveLeft, Climb, Descend, TurnClockwise, TurnCounterclockwise };

// Where each soldier's jet may fly and point; no jet climbs above kCeilingY, none
// descends below the scene's floorY.
struct FlightLimits {
  float minX, maxX, minAngle, maxAngle;
};
const FlightLimits& flightLimitsOf(SoldierNumber soldierNumber);
inline constexpr float kCeilingY = 70;
// Left and Right turn the nose by this many degrees a key.
inline constexpr float kNoseTurnStep = 0.5f;

// The six points of a jet's outline at its place and heading.
std::array<PointF, 6> jetOutline(const Jet& jet, float size);
// A jet as given, outside the records (the title's pictures).
void drawJetFigure(Screen& screen, const Jet& jet, float size);

// The jet's heading as its soldier reads it: degrees up or down from the horizontal.
float angleFromHorizontal(const Jet& jet, SoldierNumber soldierNumber);

// The jet at its size; it keeps the outline drawn in the record.
void drawJet(Screen& screen, Jet& jet, float jetSize);
// The jet's last outline drawn over in the sky's colour, then the jet where it is now.
void redrawJet(Screen& screen, Jet& jet, float jetSize, float skyColour);
// One flight step of the soldier's jet: Outcome::TurnGoesOn, or Outcome::PromotionLost
// when it emptied the tank and so ended the sortie.
Outcome flyJet(GameState& game, SoldierNumber soldierNumber, FlightStep step);
// The jet falls to the ground, spinning; the sortie ends after it.
void crashJet(GameState& game, SoldierNumber jetNumber);
// The empty tank's message and crash, and the promotion it costs.
Outcome runOutOfFuel(GameState& game, SoldierNumber soldierNumber);
void raiseShield(GameState& game, SoldierNumber soldierNumber);

}  // namespace zeva
