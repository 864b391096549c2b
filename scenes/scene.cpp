#include "scenes/scene.h"

#include <cmath>
// STUB: to be written. Until the scenery exists this only sets what a scene leaves
// behind: the jets' start heights, the floor and the crater size.
namespace zeva {
std::optional<SceneLayout> drawScene(Machine& machine, float sceneNumber) {
  struct Row {
    float heightRange, floorY, craterRadius;
  };
  static const Row kRows[9] = {{260, 330, 5}, {150, 220, 7}, {190, 270, 5},
                               {215, 290, 6}, {215, 310, 6}, {260, 330, 5},
                               {0, 0, 6},     {0, 330, 5},   {240, 310, 5}};
  if (sceneNumber < 1 || sceneNumber > 9 || sceneNumber != std::floor(sceneNumber)) return {};
  machine.random.seedRandom(machine.clock.secondsSinceMidnight());
  auto R = [&] { return machine.random.randomUnit(); };
  Row row = kRows[static_cast<int>(sceneNumber) - 1];
  if (sceneNumber == 7) {
    float top = std::floor(R() * 50 + 65);
    row.heightRange = top + 70;
    row.floorY = top + 170;
  } else if (sceneNumber == 8) {
    row.heightRange = std::floor(R() * 30 + 65) + 100;
  }
  SceneLayout layout;
  layout.jet1Y = std::floor(R() * row.heightRange + 70);
  layout.jet2Y = std::floor(R() * row.heightRange + 70);
  layout.floorY = row.floorY;
  layout.craterRadius = row.craterRadius;
  return layout;
}
}  // namespace zeva
