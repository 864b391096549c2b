#include "game/flow.h"
// STUB: to be written.
namespace zeva {
void runGame(Game&) {}
Flow runFlowPoint(Game&) { return Flow::End; }
Flow startSortie(Game&) { return Flow::End; }
Flow startTurn(Game&) { return Flow::End; }
Flow keyLoop(Game&) { return Flow::End; }
Flow exitSequence(Game&) { return Flow::End; }
void drawTopLine(Game&) {}
}  // namespace zeva
