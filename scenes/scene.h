#pragma once

#include <optional>

#include "machine/machine.h"

namespace zeva {

// What a scene leaves behind besides its pixels.
struct SceneLayout {
  float jet1Y = 0;
  float jet2Y = 0;
  float floorY = 0;
  float craterRadius = 0;
};

// Draws scene 1..9 inside the battlefield frame; any other number draws nothing and
// gives nothing.
std::optional<SceneLayout> drawScene(Machine& machine, float sceneNumber);

}  // namespace zeva
