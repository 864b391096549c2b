#include <array>
#include <cmath>

#include "machine/palette.h"
#include "scenes/battlefields.h"
#include "scenes/scenery.h"

namespace zeva {

namespace {

constexpr std::array<float, 6> kRidgeColours = {colour::kMagenta,      colour::kBrown,
                                                colour::kLightGrey,    colour::kLightCyan,
                                                colour::kLightMagenta, colour::kYellow};
constexpr float kRidgeStrandGap = 5;

constexpr float kNightDisc = colour::kDarkGrey;
constexpr float kSun = colour::kYellow;
constexpr float kSandYellow = colour::kYellow;
constexpr float kSandBrown = colour::kBrown;
constexpr float kShade = colour::kBlack;
constexpr float kMargin = colour::kBlack;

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

// The disc peeps out behind the apex on the disc's side.
void drawPyramidDisc(Screen& screen, float apexX, float apexY, float discSide, float colour) {
  const float discX = discSide == 2 ? apexX + 10 : apexX - 10;
  screen.drawCircle(discX, apexY + 20, 30, colour);
  screen.floodFill(discX, apexY + 20, colour, colour);
}

// The pyramid's rows from the apex down, odd rows first, then the even ones over the
// same span; gives the depth below the apex where the even rows stopped.
float drawPyramidRows(Screen& screen, float apexX, float apexY, const StripeColours& stripes) {
  for (float depth = 1; depth <= 320 - apexY; depth += 2) {
    screen.drawLine(apexX - depth, apexY + depth, apexX + depth, apexY + depth, stripes.oddRows);
  }
  float belowBase = 2;
  for (; belowBase <= 321 - apexY; belowBase += 2) {
    screen.drawLine(apexX - belowBase, apexY + belowBase, apexX + belowBase, apexY + belowBase,
                    stripes.evenRows);
  }
  return belowBase;
}

// The shade falls on the side away from the disc, in rays from the apex.
void drawPyramidShade(Screen& screen, float apexX, float apexY, float discSide, float belowBase) {
  for (float spread = 1; spread <= apexX / 1.7f; spread += 3) {
    const float rayEndX = discSide == 1 ? apexX + apexX / 2 + spread : apexX - apexX / 2 - spread;
    screen.drawLine(apexX, apexY, rayEndX, apexY + belowBase, kShade);
  }
}

// The widest rows and the rays spill past the frame: wipe the margins, redraw it.
void mendFrame(Screen& screen) {
  screen.drawLine(0, 21, kFieldFrameOuter.left - 1, 360, kMargin, LineKind::FilledBox);
  screen.drawLine(kFieldFrameOuter.right + 1, 21, 640, 360, kMargin, LineKind::FilledBox);
  drawFieldFrame(screen);
}

}  // namespace

SceneLayout drawCliffs(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  auto randomUnit = [&] { return machine.random.randomUnit(); };
  SceneLayout layout;
  drawStartHeights(machine, record, layout);
  drawSparkles(machine, 10);
  drawStarDust(machine, kStarDust);

  const float colour = pickColour(machine, kRidgeColours);
  float row = std::floor(randomUnit() * 200) + 100;
  // The ridge wanders by random steps, pushed back when it strays too low or too high:
  // way 1 steps down, way 2 spikes down and comes back, way 3 steps up.
  for (float x = 10; x <= 630; ++x) {
    const float way = std::floor(randomUnit() * 3) + 1;
    const float stepRange = std::floor(randomUnit() * 6 + 2);
    const float step = std::floor(randomUnit() * stepRange * 3) + 1;
    if (row > 300) row = row - step;
    if (row < 70) row = row + step / 2;
    float end = row;
    if (way == 1) {
      end = row + step;
    } else if (way == 2) {
      end = row + step / 2;
    } else {
      end = row - step;
    }
    screen.drawLine(x, row, x, end, colour, LineKind::Box);
    screen.drawLine(x, row + kRidgeStrandGap, x, end + kRidgeStrandGap, colour, LineKind::Box);
    if (way != 2) row = end;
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

  const float apexY = randomWhole(machine, 35, 35);
  const float offset = randomWhole(machine, 60, 1);
  const float side = randomWhole(machine, 2, 1);
  const float apexX = side == 1 ? 320 + offset : 320 - offset;

  drawSpeckledGround(machine, 290, kSandYellow, kSandBrown);
  const StripeColours stripes =
      kPyramidStripes[static_cast<std::size_t>(randomWhole(machine, 4, 1)) - 1];
  const float discSide = randomWhole(machine, 2, 1);
  drawPyramidDisc(screen, apexX, apexY, discSide, discColour);
  const float belowBase = drawPyramidRows(screen, apexX, apexY, stripes);
  drawPyramidShade(screen, apexX, apexY, discSide, belowBase);
  mendFrame(screen);

  drawLabelAndSky(machine, record);
  // Unlike the others, the desert has a second flock by day, after the paratroopers.
  if (!night) drawBirds(machine);
  setFloorAndCrater(record, layout);
  return layout;
}

void drawRadioTower(Screen& screen, float x, float height, float towerColour, float detailColour) {
  screen.drawLine(x, kTowerBase, x + 10, kTowerBase - height, towerColour, LineKind::Box);
  screen.drawLine(x + 5, 299 - height, x + 5, 279 - height, detailColour);
  screen.drawCircle(x + 5, 285 - height, 2, detailColour);
  // The cell count is fixed by the full height; the cells then walk down one at a time.
  const float cells = height / 10 + 1;
  float cellHeight = height;
  for (float cell = 1; cell <= cells; ++cell) {
    screen.drawLine(x, 300 - cellHeight, x + 10, 310 - cellHeight, towerColour);
    screen.drawLine(x, 310 - cellHeight, x + 10, 300 - cellHeight, towerColour);
    cellHeight = cellHeight - 10;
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
    const float height = randomWhole(machine, 200, 50);
    drawRadioTower(screen, x, height, towerColour, detailColour);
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
