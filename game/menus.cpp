#include "game/menus.h"
// STUB: to be written.
namespace zeva {
RestartAnswer askRestart(Game&) { return RestartAnswer::Declined; }
Flow showEndMenu(Game&) { return Flow::End; }
Flow showHistory(Game&) { return Flow::End; }
}  // namespace zeva
