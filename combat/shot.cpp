#include "combat/shot.h"
// STUB: to be written.
namespace zeva {
Flow fireShot(Game&, float) { return Flow::End; }
}  // namespace zeva
