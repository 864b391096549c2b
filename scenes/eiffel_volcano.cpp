/*
 * Draws two battlefields, a tower made from drawing strings and a volcano made from ellipses and
 * fills, and returns the layout that goes with each. Both lay the stars first, then the landmark,
 * then a moon placed relative to it, and finish with label and sky. Random numbers are taken in a
 * fixed order, so adding, moving or dropping a draw changes what the later ones decide. A shape
 * must be closed in its border colour before it is filled, or the fill runs out into the scene.
 */
#include <array>
#include <cmath>
#include <string_view>

#include "machine/palette.h"
#include "scenes/battlefields.h"
#include "scenes/scenery.h"

namespace zeva {

namespace {

// Colours just the tip of the tower; the outline and the fills name colour 7 in their own strings.
constexpr float kTowerGrey = colour::kLightGrey;
constexpr float kGroundGrey = colour::kLightGrey;
constexpr float kRim = colour::kDarkGrey;
// Paris has blue star dust; the volcano the usual dark grey.
constexpr float kParisStarDust = colour::kBlue;
// One row below the frame's outer bottom line at 359.
constexpr float kEiffelFeetRow = 360;

// Each string continues where the one before left the pen, angle and colour included.
constexpr std::array<std::string_view, 8> kEiffelOutline = {
    "c7",
    "r30 ta20 e50 ta0 r50 ta340 f50 ta0 r30 ta340 h50 ta0 l110 ta20 g50 e50 ta0 u20",
    "r110 d20 u20 u10 l110 d10 r5 u10 r5 d10 r5 u10 r5 d10 r5 u10 r5 d10 r5 u10",
    "r5 d10 r5 u10 r5 d10 r5 u10 r5 d10 r5 u10 r5 d10 r5 u10 r5 d10 r5 u10 r5 d10 r5 u10 r5 "
    "d10 r5 u10",
    "l5 ta330 h50 ta0 l53 ta30 g50",
    "ta0 br23 ta30 e50 ta0 br8 ta330 f50 ta330 bh50 ta0 br23 u15 l54 d15",
    "bu15 br8 ta35 e70 ta0 r5 ta325 f70 ta325 bh70 ta0 r3 u5 l11 d5 r5",
    "bl5 bu5 br4 u15 r4 d15 bu15 bl2 u20",
};
constexpr std::string_view kEiffelFills =
    "p7,7 br125 p7,7 bu50 bh20 bu30 p7,7 bl57 p7,7 bu65 br24 bu20 p7,7 bu95 p7,7";

}  // namespace

void drawEiffelOutline(Screen& screen, float ex) {
  placePen(screen, ex, kEiffelFeetRow);
  for (std::string_view commands : kEiffelOutline) screen.drawCommands(commands);
}

void drawEiffelTower(Screen& screen, float ex) {
  drawEiffelOutline(screen, ex);
  // The fills start on the plotted pixel itself: any colour but grey lets them run.
  placePen(screen, ex + 15, 355);
  // Six fills reached by relative moves: the second starts at (ex + 140, 355) and the last at (ex
  // + 87, 75), straight below the tip. The moves run level and upright because the outline ends
  // with ta0.
  screen.drawCommands(kEiffelFills);
  screen.drawCircle(ex + 87, 43, 1, kTowerGrey);
}

SceneLayout drawEiffelScene(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  SceneLayout layout;
  drawStartHeights(machine, record, layout);
  drawSparkles(machine, 15);
  drawStarDust(machine, kParisStarDust);

  const float offset = randomWhole(machine, 100, 1);
  const float side = randomWhole(machine, 2, 1);
  const float ex = side == 1 ? 250 + offset : 250 - offset;
  drawEiffelTower(screen, ex);

  const float my = randomWhole(machine, 45, 300);
  drawMoon(screen, ex - 80, my - 220);

  closeScene(machine, record, layout);
  return layout;
}

void drawVolcanoCone(Screen& screen, float vx, float vy) {
  screen.drawCircle(vx, vy, 30, colour::kBrown, {}, {}, 0.3f);
  screen.drawCircle(vx, vy + 200, 150, colour::kBrown, {}, {}, 0.3f);
  screen.drawCircle(vx, vy + 200, 149, colour::kBrown, {}, {}, 0.3f);
  // The base ellipse reaches 150 * 0.3 = 45 rows above its centre, to vy + 155, so this seed lies
  // inside it.
  screen.floodFill(vx, vy + 170, colour::kBrown, colour::kBrown);
  // The two slopes join the crater to the base and so close the area that the next fill needs.
  screen.drawLine(vx - 30, vy, vx - 147, vy + 190, colour::kBrown);
  screen.drawLine(vx + 30, vy, vx + 147, vy + 190, colour::kBrown);
  screen.floodFill(vx, vy + 100, colour::kBrown, colour::kBrown);
  for (float i = 1; i <= 8; ++i) screen.drawCircle(vx, vy + i, 29 + i, kRim, {}, {}, 0.3f);
}

SceneLayout drawVolcanoScene(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  SceneLayout layout;
  drawSparkles(machine, 15);
  drawStarDust(machine, kStarDust);

  const float vy = randomWhole(machine, 50, 65);
  const float offset = randomWhole(machine, 100, 1);
  const float side = randomWhole(machine, 2, 1);
  const float vx = side == 1 ? 310 + offset : 310 - offset;
  // Unlike the others, the floor follows the crater's height, so it is set first.
  setFloorAndCrater(record, layout, vy);
  // With vy at 100 the jets start between about rows 70 and 239, above the floor at 270.
  drawStartHeights(machine, record, layout, vy);

  drawSpeckledGround(machine, vy + 190, kGroundGrey, colour::kBrown);
  drawVolcanoCone(screen, vx, vy);

  const float my = randomWhole(machine, 45, 300);
  drawMoon(screen, vx - 90, my - 230);

  // closeScene would set the floor again without vy, giving 170 in place of 270 when vy is 100.
  drawLabelAndSky(machine, record);
  return layout;
}

}  // namespace zeva
