#include "combat/report.h"
// STUB: to be written.
namespace zeva {
Flow showBattleReport(Game&) { return Flow::End; }
std::string pickLoserFate(Game&) { return {}; }
}  // namespace zeva
