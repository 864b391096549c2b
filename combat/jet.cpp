#include "combat/jet.h"
// STUB: to be written.
namespace zeva {
void drawJet(Game&, float) {}
void redrawJet(Game&, float) {}
std::optional<Flow> flyJet(Game&, float, FlightStep) { return std::nullopt; }
void crashJet(Game&, float) {}
Flow runOutOfFuel(Game&, float) { return Flow::End; }
void raiseShield(Game&, float) {}
}  // namespace zeva
