#include "combat/panel.h"
// STUB: to be written.
namespace zeva {
void drawPanel(Game&, float) {}
void drawSoldierPanel(Game&, float) {}
void drawFuelGauge(Game&, float) {}
}  // namespace zeva
