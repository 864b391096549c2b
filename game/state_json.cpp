#include "game/state_json.h"
// STUB: to be written.
namespace zeva {
std::string gameStateJson(const Game&) { return "{}"; }
}  // namespace zeva
