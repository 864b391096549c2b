#include "combat/helicopter.h"
// STUB: to be written.
namespace zeva {
void drawHelicopter(Game&, float, float, float, float) {}
Flow helicopterAttack(Game&, float) { return Flow::End; }
}  // namespace zeva
