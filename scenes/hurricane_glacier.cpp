/*
 * Draws a storm funnel from stacked arcs and a glacier from a random zigzag walk. Both scenes
 * settle the jets' start heights before the main shape and place the moon after it. The storm
 * leaves its last steps to closeScene, while the glacier carries them out itself to fit in a
 * second flock. Random numbers are taken in a fixed order, so a changed draw alters what follows
 * it.
 */
#include <cmath>
#include <string>
#include <string_view>

#include "machine/palette.h"
#include "scenes/battlefields.h"
#include "scenes/scenery.h"

namespace zeva {

namespace {

constexpr float kShading = colour::kDarkGrey;
// The storm's star dust is white, so a shot passes it hidden.
constexpr float kStormStarDust = colour::kWhite;
constexpr float kFunnelColours[2] = {colour::kMagenta, colour::kBrown};
constexpr float kFunnelTop = 65;
constexpr float kFunnelDepth = 115;

constexpr float kRidgeStart = 200;
constexpr float kRidgeHighest = 70;
constexpr float kRidgeLowest = 330;
constexpr float kRidgeEnd = 630;
// Must equal the 20 in the e20 and f20 strings, or the drawn segments no longer join.
constexpr float kRidgeStep = 20;

}  // namespace

SceneLayout drawHurricaneScene(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  auto randomUnit = [&] { return machine.random.randomUnit(); };
  SceneLayout layout;
  drawSparkles(machine, 15);
  drawStarDust(machine, kStormStarDust);

  const float offset = randomWhole(machine, 100, 1);
  const float top = randomWhole(machine, 30, 65);
  const float side = randomWhole(machine, 2, 1);
  const float fx = side == 1 ? 310 + offset : 310 - offset;
  // Testing for 1 keeps the index at 0 or 1, even when the draw rounds up to 3.
  const float funnelColour = kFunnelColours[side == 1 ? 0 : 1];
  // top widens the jets' range but does not move the funnel, which starts from kFunnelTop.
  drawStartHeights(machine, record, layout, top);

  // Shrinking arcs of random extent, each sinking a little further, twist into a funnel.
  float sinking = kFunnelTop;
  const float step = randomWhole(machine, 3, 2);
  // depth stops at 115, so the radius stays at 5 or more. With a step of 3 and a first sinking of
  // 2, the first arc has radius 119 at row 66 and the second radius 116 at row 71.
  for (float depth = 1; depth <= kFunnelDepth; depth += step) {
    // Both angles lie between 2 and about 6.28, just under a full turn, and either may be the
    // larger.
    const float endAngle = randomUnit() * 4.28f + 2;
    const float startAngle = randomUnit() * 4.28f + 2;
    const float radius = 120 - depth;
    const float arcY = sinking + depth;
    screen.drawCircle(fx, arcY, radius, funnelColour, startAngle, endAngle, 0.3f);
    screen.drawCircle(fx, arcY + 1, radius, kShading, startAngle, endAngle, 0.3f);
    screen.drawCircle(fx, arcY - 1, radius, kShading, startAngle, endAngle, 0.3f);
    sinking = sinking + randomWhole(machine, 3, 2);
  }

  const float my = randomWhole(machine, 45, 300);
  drawMoon(screen, fx - 80, my - 220);

  closeScene(machine, record, layout);
  return layout;
}

// Walks from x = 10 to 630 in 31 segments, each rising or falling 20 rows. Starting at 200, the
// corners can reach rows 80 and 320, as 60 and 340 fall outside the band. A refused step puts y
// back and leaves x alone; the opposite step is then open, so the walk cannot get stuck.
void drawGlacierRidge(Machine& machine) {
  Screen& screen = machine.screen;
  float x = 10;
  float y = kRidgeStart;
  while (true) {
    placePen(screen, x, y);
    const float x0 = x;
    const float y0 = y;
    // A step that would leave the band between the highest and lowest rows is drawn again.
    std::string_view step = "e20";
    const float k = randomWhole(machine, 2, 1);
    if (k == 1) {
      y = y - kRidgeStep;
      if (y < kRidgeHighest) {
        y = y + kRidgeStep;
        continue;
      }
    } else {
      step = "f20";
      y = y + kRidgeStep;
      if (y > kRidgeLowest) {
        y = y - kRidgeStep;
        continue;
      }
    }
    x = x + kRidgeStep;

    const std::string ice = "c11" + std::string(step);
    const std::string rock = "c7" + std::string(step);
    // Six lines on adjoining rows make solid ice; the six rock lines below are two rows apart and
    // leave gaps.
    for (float j = 0; j <= 5; ++j) {
      placePen(screen, x0, y0 + j);
      screen.drawCommands(ice);
    }
    for (float j = 6; j <= 16; j += 2) {
      placePen(screen, x0, y0 + j);
      screen.drawCommands(rock);
    }
    if (x >= kRidgeEnd) break;
  }
}

SceneLayout drawGlacierScene(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  SceneLayout layout;
  drawStartHeights(machine, record, layout);
  drawGlacierRidge(machine);

  const float my = randomWhole(machine, 45, 50);
  const float mx = randomWhole(machine, 300, 200);
  drawMoon(screen, mx, my);

  // Unlike the others, two flocks fly over the glacier, before the paratroopers.
  printSceneLabel(screen, record.label, record.labelColumn);
  drawClouds(machine);
  drawBirds(machine);
  drawBirds(machine);
  drawParatroopers(machine);
  setFloorAndCrater(record, layout);
  return layout;
}

}  // namespace zeva
