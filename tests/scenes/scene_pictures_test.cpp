#include <gtest/gtest.h>

#include <string>

#include "platform/screenshot.h"
#include "scene_fixture.h"
#include "scenes/scene.h"

namespace zeva {
namespace {

// Not a check: writes /tmp/scene_N_K.png for looking at the battlefields by eye.
// Run with --gtest_also_run_disabled_tests --gtest_filter='*ScenePictures*'.
TEST(ScenePictures, DISABLED_WriteEachSceneToTmp) {
  for (int scene = 1; scene <= 9; ++scene) {
    for (int picture = 0; picture < 2; ++picture) {
      scenetest::SceneMachine m(scene * 5000.0 + picture * 777.7);
      m.screen().drawLine(8, 19, 632, 359, 8, LineKind::Box);
      m.screen().drawLine(9, 20, 631, 358, 8, LineKind::Box);
      drawScene(*m.machine, static_cast<float>(scene));
      writeScreenshot(m.screen(), "/tmp/scene_" + std::to_string(scene) + "_" +
                                      std::to_string(picture) + ".png");
    }
  }
}

}  // namespace
}  // namespace zeva
