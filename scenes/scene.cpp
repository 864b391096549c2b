#include "scenes/scene.h"
// STUB: to be written.
namespace zeva {
std::optional<SceneLayout> drawScene(Machine&, float) { return std::nullopt; }
}  // namespace zeva
