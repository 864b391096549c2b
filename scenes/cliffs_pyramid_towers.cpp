#include <array>
#include <cmath>

#include "platform/palette.h"
#include "scenes/battlefields.h"
#include "scenes/scenery.h"

namespace zeva {

namespace {

constexpr std::array<float, 6> kRidgeColours = {colour::kMagenta,      colour::kBrown,
                                                colour::kLightGrey,    colour::kLightCyan,
                                                colour::kLightMagenta, colour::kYellow};
constexpr float kRidgeStrandGap = 5;

constexpr float kStarDust = colour::kDarkGrey;
constexpr float kNightDisc = colour::kDarkGrey;
constexpr float kSun = colour::kYellow;
constexpr float kSandYellow = colour::kYellow;
constexpr float kSandBrown = colour::kBrown;
constexpr float kShade = colour::kBlack;
constexpr float kMargin = colour::kBlack;
constexpr float kFrameColour = colour::kDarkGrey;

struct StripeColours {
  float oddRows, evenRows;
};
constexpr std::array<StripeColours, 4> kPyramidStripes = {{
    {colour::kMagenta, colour::kBrown},
    {colour::kDarkGrey, colour::kLightGrey},
    {colour::kLightCyan, colour::kLightCyan},
    {colour::kRed, colour::kLightMagenta},
}};

constexpr std::array<float, 4> kTowerColours = {colour::kMagenta, colour::kBrown,
                                                colour::kLightGrey, colour::kLightCyan};
constexpr float kTowerGroundGap = colour::kBlack;
constexpr int kTowerCount = 16;
constexpr float kTowerBase = 300;

// A random whole number from 1 to count, turned into an entry of the table.
template <std::size_t N>
float pickColour(Machine& machine, const std::array<float, N>& colours) {
  return colours[static_cast<std::size_t>(randomWhole(machine, N, 1)) - 1];
}

// The disc peeps out behind the apex (ax, ay) on the disc's side.
void drawPyramidDisc(Screen& screen, float ax, float ay, float discSide, float colour) {
  const float discX = discSide == 2 ? ax + 10 : ax - 10;
  screen.drawCircle(discX, ay + 20, 30, colour);
  screen.floodFill(discX, ay + 20, colour, colour);
}

// The pyramid's rows from the apex down, odd rows first, then the even ones over the
// same span; gives the depth below the apex where the even rows stopped.
float drawPyramidRows(Screen& screen, float ax, float ay, const StripeColours& stripes) {
  for (float i = 1; i <= 320 - ay; i += 2) {
    screen.drawLine(ax - i, ay + i, ax + i, ay + i, stripes.oddRows);
  }
  float belowBase = 2;
  for (; belowBase <= 321 - ay; belowBase += 2) {
    screen.drawLine(ax - belowBase, ay + belowBase, ax + belowBase, ay + belowBase,
                    stripes.evenRows);
  }
  return belowBase;
}

// The shade falls on the side away from the disc, in rays from the apex.
void drawPyramidShade(Screen& screen, float ax, float ay, float discSide, float belowBase) {
  for (float j = 1; j <= ax / 1.7f; j += 3) {
    const float rayEndX = discSide == 1 ? ax + ax / 2 + j : ax - ax / 2 - j;
    screen.drawLine(ax, ay, rayEndX, ay + belowBase, kShade);
  }
}

// The widest rows and the rays spill past the frame: wipe the margins, redraw it.
void mendFrame(Screen& screen) {
  screen.drawLine(0, 21, 7, 360, kMargin, LineKind::FilledBox);
  screen.drawLine(633, 21, 640, 360, kMargin, LineKind::FilledBox);
  screen.drawLine(8, 19, 632, 359, kFrameColour, LineKind::Box);
  screen.drawLine(9, 20, 631, 358, kFrameColour, LineKind::Box);
}

}  // namespace

SceneLayout drawCliffs(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  auto R = [&] { return machine.random.randomUnit(); };
  SceneLayout layout;
  drawStartHeights(machine, record, layout);
  drawSparkles(machine, 10);
  drawStarDust(machine, kStarDust);

  const float colour = pickColour(machine, kRidgeColours);
  float h = std::floor(R() * 200) + 100;
  // The ridge wanders by random steps, pushed back when it strays too low or too high.
  for (float x = 10; x <= 630; ++x) {
    const float k = std::floor(R() * 3) + 1;
    const float s = std::floor(R() * 6 + 2);
    const float d = std::floor(R() * s * 3) + 1;
    if (h > 300) h = h - d;
    if (h < 70) h = h + d / 2;
    float end = h;
    if (k == 1) {
      end = h + d;
    } else if (k == 2) {
      end = h + d / 2;
    } else {
      end = h - d;
    }
    screen.drawLine(x, h, x, end, colour, LineKind::Box);
    screen.drawLine(x, h + kRidgeStrandGap, x, end + kRidgeStrandGap, colour, LineKind::Box);
    if (k != 2) h = end;
  }

  closeScene(machine, record, layout);
  return layout;
}

SceneLayout drawPyramid(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  SceneLayout layout;
  const bool night = randomWhole(machine, 2, 1) == 1;
  if (night) {
    drawSparkles(machine, 15);
    drawStarDust(machine, kStarDust);
  }
  const float discColour = night ? kNightDisc : kSun;
  drawStartHeights(machine, record, layout);

  const float ay = randomWhole(machine, 35, 35);
  const float offset = randomWhole(machine, 60, 1);
  const float side = randomWhole(machine, 2, 1);
  const float ax = side == 1 ? 320 + offset : 320 - offset;

  drawSpeckledGround(machine, 290, kSandYellow, kSandBrown);
  const StripeColours stripes =
      kPyramidStripes[static_cast<std::size_t>(randomWhole(machine, 4, 1)) - 1];
  const float discSide = randomWhole(machine, 2, 1);
  drawPyramidDisc(screen, ax, ay, discSide, discColour);
  const float belowBase = drawPyramidRows(screen, ax, ay, stripes);
  drawPyramidShade(screen, ax, ay, discSide, belowBase);
  mendFrame(screen);

  drawLabelAndSky(machine, record);
  // Unlike the others, the desert has a second flock by day, after the paratroopers.
  if (!night) drawBirds(machine);
  setFloorAndCrater(record, layout);
  return layout;
}

void drawRadioTower(Screen& screen, float x, float height, float towerColour, float detailColour) {
  float h = height;
  screen.drawLine(x, kTowerBase, x + 10, kTowerBase - h, towerColour, LineKind::Box);
  screen.drawLine(x + 5, 299 - h, x + 5, 279 - h, detailColour);
  screen.drawCircle(x + 5, 285 - h, 2, detailColour);
  // The cell count is fixed by the full height; h then walks down one cell at a time.
  const float cells = h / 10 + 1;
  for (float k = 1; k <= cells; ++k) {
    screen.drawLine(x, 300 - h, x + 10, 310 - h, towerColour);
    screen.drawLine(x, 310 - h, x + 10, 300 - h, towerColour);
    h = h - 10;
  }
}

SceneLayout drawRadioTowers(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  SceneLayout layout;
  const float towerColour = pickColour(machine, kTowerColours);
  const float detailColour = pickColour(machine, kTowerColours);
  drawSparkles(machine, 12);
  drawStarDust(machine, kStarDust);
  drawStartHeights(machine, record, layout);

  float x = 150;
  for (int tower = 0; tower < kTowerCount; ++tower) {
    const float gap = randomWhole(machine, 5, 20);
    const float h = randomWhole(machine, 200, 50);
    drawRadioTower(screen, x, h, towerColour, detailColour);
    x = x + gap;
  }

  // Whole number 1 is a gap, any other the detail colour.
  const std::int8_t detailInk = rowColour(detailColour);
  const std::array<std::int8_t, 4> groundInks = {detailInk, rowColour(kTowerGroundGap), detailInk,
                                                 detailInk};
  drawRandomGround(machine, kTowerBase,
                   [&](float unit) { return groundInks[indexFromUnit(unit, 2, 1)]; });

  // Unlike the others, no clouds and no birds fly among the towers.
  printSceneLabel(screen, record.label, record.labelColumn);
  drawParatroopers(machine);
  setFloorAndCrater(record, layout);
  return layout;
}

}  // namespace zeva
