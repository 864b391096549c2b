#include "game/title.h"
// STUB: to be written.
namespace zeva {
Flow showTitleScreen(Game&) { return Flow::End; }
}  // namespace zeva
