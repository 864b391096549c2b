#include "scenes/scene.h"

#include <array>
#include <cmath>

#include "scenes/battlefields.h"

namespace zeva {

namespace {

using SceneDrawing = SceneLayout (*)(Machine&, const SceneRecord&);

constexpr std::array<SceneDrawing, kSceneCount> kSceneDrawings = {
    drawCliffs,      drawPyramid,      drawRadioTowers,    drawLighthouseScene, drawClockTowerScene,
    drawEiffelScene, drawVolcanoScene, drawHurricaneScene, drawGlacierScene};

}  // namespace

std::optional<SceneLayout> drawScene(Machine& machine, float sceneNumber) {
  if (!(sceneNumber >= 1 && sceneNumber <= kSceneCount) || sceneNumber != std::floor(sceneNumber)) {
    return std::nullopt;
  }
  const auto index = static_cast<std::size_t>(sceneNumber) - 1;
  return kSceneDrawings[index](machine, kSceneRecords[index]);
}

}  // namespace zeva
