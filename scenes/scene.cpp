/*
 * Picks a battlefield by number, seeds the random numbers and lets that scene draw itself. The
 * scene returns its layout, which goes back to the caller. The helpers at the end hold the last
 * steps that scenes share: label and sky, then floor and crater.
 */
#include "scenes/scene.h"

#include <array>
#include <cmath>

#include "scenes/battlefields.h"
#include "scenes/scenery.h"

namespace zeva {

namespace {

using SceneDrawing = SceneLayout (*)(Machine&, const SceneRecord&);

// Must keep the order of kSceneRecords, since one index serves both: scene 6 takes entry 5, TORRE
// EIFFEL.
constexpr std::array<SceneDrawing, kSceneCount> kSceneDrawings = {
    drawCliffs,      drawPyramid,      drawRadioTowers,    drawLighthouseScene, drawClockTowerScene,
    drawEiffelScene, drawVolcanoScene, drawHurricaneScene, drawGlacierScene};

}  // namespace

std::optional<SceneLayout> drawScene(Machine& machine, float sceneNumber) {
  // Negating the range test refuses NaN as well, before the number is converted to an index.
  if (!(sceneNumber >= 1 && sceneNumber <= kSceneCount) || sceneNumber != std::floor(sceneNumber)) {
    return std::nullopt;
  }
  const auto index = static_cast<std::size_t>(sceneNumber) - 1;
  // Every scene draws its random numbers from a fresh seed from the clock.
  machine.random.seedRandom(machine.clock.secondsSinceMidnight());
  return kSceneDrawings[index](machine, kSceneRecords[index]);
}

void drawLabelAndSky(Machine& machine, const SceneRecord& record) {
  printSceneLabel(machine.screen, record.label, record.labelColumn);
  drawClouds(machine);
  drawBirds(machine);
  drawParatroopers(machine);
}

void closeScene(Machine& machine, const SceneRecord& record, SceneLayout& layout) {
  drawLabelAndSky(machine, record);
  setFloorAndCrater(record, layout);
}

}  // namespace zeva
