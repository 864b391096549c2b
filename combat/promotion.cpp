#include "combat/promotion.h"
// STUB: to be written.
namespace zeva {
std::string rankLabelOf(float) { return "[1] SOLDADO "; }
void showBarMessage(Game&, float, float, const std::string&) {}
Flow awardHit(Game&) { return Flow::End; }
Flow losePromotion(Game&, float, LossWording) { return Flow::End; }
Flow waitForNextSortie(Game&) { return Flow::End; }
Flow waitAfterBattleEnd(Game&) { return Flow::End; }
}  // namespace zeva
