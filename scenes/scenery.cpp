/*
 * Draws the stock scenery that battlefields are put together from, such as stars, clouds, birds, a
 * moon and speckled ground. Functions given the Machine pick counts, kinds and places from its
 * random generator, and most leave the shapes to helpers that get a Screen and fixed coordinates.
 * The generator is shared, so adding, dropping or reordering a draw changes what later draws give.
 */
#include "scenes/scenery.h"

#include <array>
#include <cmath>
#include <span>

#include "machine/codepage.h"
#include "machine/palette.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

constexpr float kSparkleLightCyan = colour::kLightCyan;
constexpr float kSparkleYellow = colour::kYellow;
constexpr float kSparkleGrey = colour::kLightGrey;
constexpr int kStarDustDots = 200;
constexpr float kWhiteCloud = role::kWhiteCloud;
constexpr float kDarkCloud = role::kDarkCloud;
constexpr float kMoonYellow = colour::kYellow;
constexpr float kLabelRow = 21;
constexpr float kLabelColour = colour::kDarkGrey;
// A shot passes the frame hidden, as it passes dark clouds.
constexpr float kFrameColour = role::kDarkCloud;

// Flock size 4, 5 or 6 picks the birds' colour; birds stop a shot as scenery does.
constexpr std::array<float, 3> kFlockColours = {colour::kMagenta, colour::kBrown,
                                                colour::kLightGrey};

// Drawn in the paratrooper colour (10).
static_assert(role::kParatrooper == 10);
// Traced from (0, 0), the outline runs round to (-1, 0), right beside its start, so the fill at
// (1, 2) stays inside. The pen ends at (3, 7), where kHangingSoldier goes on, still in colour 10
// because it sets none of its own.
constexpr std::string_view kCanopy =
    "c10 r2 f1 r2 f2 r1 d1 l15 u1 r1 e2 r2 e1 bf2 p10,10 d5 bl2 h3 br10 g3";
constexpr std::string_view kHangingSoldier =
    "l3 d1 r2 d1 l2 d1 r2 l6 r10 g1 l8 br3 d5 br2 u5 bl1 d5 l1 g3 r1 e3 f3 r1 h3";

// N arcs of radius 1..N from angle 0: roughly the upper half of an ellipse.
struct Puff {
  // size is the largest radius and so the number of arcs as well. endAngle is in radians: 3 stops
  // just short of the left end, 3.4 dips a little below it.
  float dx, dy, size, endAngle, aspect;
};
// One arc from angle 0 that rounds a cloud's outline.
struct Rim {
  float dx, dy, radius, endAngle, aspect;
};

constexpr std::array<Puff, 7> kBigCloudPuffs = {{{0, 5, 10, 3.4f, 1.5f},
                                                 {7, 0, 11, 3, 2},
                                                 {20, 0, 16, 3.5f, 1.5f},
                                                 {34, 0, 10, 3, 1.5f},
                                                 {50, 0, 10, 3, 1},
                                                 {64, 0, 8, 3, 0.7f},
                                                 {75, 6, 10, 3.4f, 1.5f}}};
constexpr std::array<Rim, 4> kBigCloudRims = {
    {{0, 5, 10, 3.4f, 1.5f}, {20, 0, 16, 3.2f, 1.5f}, {50, 0, 10, 3, 1}, {75, 6, 10, 3, 1.5f}}};
constexpr std::array<Puff, 3> kSmallCloudPuffs = {
    {{20, 0, 8, 3.2f, 1.5f}, {34, 0, 14, 3, 1.5f}, {50, 0, 10, 3, 1}}};
constexpr std::array<Rim, 1> kSmallCloudRims = {{{34, 0, 14, 3, 1.5f}}};
constexpr std::array<Puff, 3> kDarkCloudPuffs = {
    {{19, 0, 16, 3.2f, 1.6f}, {34, 0, 11, 3, 1.5f}, {50, 0, 10, 3, 1}}};

void drawPuffs(Screen& screen, float x, float y, std::span<const Puff> puffs, float colour) {
  for (const Puff& puff : puffs) {
    for (float radius = 1; radius <= puff.size; ++radius) {
      screen.drawCircle(x + puff.dx, y + puff.dy, radius, colour, 0.0f, puff.endAngle, puff.aspect);
    }
  }
}

void drawRims(Screen& screen, float x, float y, std::span<const Rim> rims, float colour) {
  for (const Rim& rim : rims) {
    screen.drawCircle(x + rim.dx, y + rim.dy, rim.radius, colour, 0.0f, rim.endAngle, rim.aspect);
  }
}

// Each wing is two arcs two rows apart. Their tops lie at y - 5 and y - 3, and the fill starts on
// the row between them.
void drawBird(Screen& screen, float x, float y, float colour) {
  screen.drawCircle(x + 2, y + 2, 5, colour, 0.5f, 3.0f);
  screen.drawCircle(x + 2, y, 5, colour, 0.2f, 3.0f);
  screen.drawCircle(x - 9, y + 2, 5, colour, 0.5f, 3.0f);
  screen.drawCircle(x - 9, y, 5, colour, 0.5f, 3.0f);
  screen.floodFill(x + 2, y - 4, colour, colour);
  screen.floodFill(x - 9, y - 4, colour, colour);
}

}  // namespace

void drawFieldFrame(Screen& screen, float extraDepth) {
  for (const FrameBox& box : {kFieldFrameOuter, kFieldFrameInner}) {
    // Only the bottom edge moves, by the same amount for both boxes, so they stay one pixel apart.
    screen.drawLine(box.left, box.top, box.right, box.bottom + extraDepth, kFrameColour,
                    LineKind::Box);
  }
}

void drawSparkles(Machine& machine, float base) {
  Screen& screen = machine.screen;
  const float count = randomWhole(machine, 3, base);
  for (float star = 1; star <= count; ++star) {
    const float x = randomWhole(machine, 600, 20);
    const float y = randomWhole(machine, 200, 75);
    const float kind = randomWhole(machine, 2, 1);
    const float colour = kind == 1 ? kSparkleLightCyan : kSparkleYellow;
    // The four strokes cross at (x + 8, y - 50), the coloured ones last so that they cover the
    // grey at the centre. The largest x is 619, which brings the right tip to 630, just inside the
    // frame.
    screen.drawLine(x + 6, y - 48, x + 10, y - 52, kSparkleGrey);
    screen.drawLine(x + 10, y - 48, x + 6, y - 52, kSparkleGrey);
    screen.drawLine(x + 5, y - 50, x + 11, y - 50, colour);
    screen.drawLine(x + 8, y - 53, x + 8, y - 47, colour);
  }
}

void drawStarDust(Machine& machine, float colour) {
  // The new seed also holds for what is drawn after the dust, so a scene's picks before this call
  // and after it come from different sequences.
  machine.random.seedRandom(machine.clock.secondsSinceMidnight());
  for (int dot = 0; dot < kStarDustDots; ++dot) {
    float radius = randomWhole(machine, 5, 1);
    if (radius > 1) radius = 0;  // one dot in five is a small ring
    const float x = randomWhole(machine, 600, 20);
    const float y = randomWhole(machine, 310, 35);
    machine.screen.drawCircle(x, y, radius, colour);
  }
}

void drawClouds(Machine& machine) {
  const float count = randomWhole(machine, 5, 5);
  for (float cloud = 1; cloud <= count; ++cloud) {
    // The three numbers are drawn whatever the kind turns out to be. Kinds 3 and 4 both give a
    // dark cloud, so about half the clouds are dark.
    const float kind = randomWhole(machine, 4, 1);
    const float x = randomWhole(machine, 500, 20);
    const float y = randomWhole(machine, 150, 40);
    if (kind == 1) {
      drawBigCloud(machine.screen, x, y);
    } else if (kind == 2) {
      drawSmallCloud(machine.screen, x, y);
    } else {
      drawDarkCloud(machine.screen, x, y);
    }
  }
}

void drawBigCloud(Screen& screen, float x, float y) {
  drawPuffs(screen, x, y, kBigCloudPuffs, kWhiteCloud);
  // The puffs are only humps; these two boxes give the cloud its flat body, and they share the row
  // y + 6, so no gap shows between them.
  screen.drawLine(x - 3, y, x + 72, y + 6, kWhiteCloud, LineKind::FilledBox);
  screen.drawLine(x - 6, y + 6, x + 82, y + 10, kWhiteCloud, LineKind::FilledBox);
  drawRims(screen, x, y, kBigCloudRims, kWhiteCloud);
}

void drawSmallCloud(Screen& screen, float x, float y) {
  drawPuffs(screen, x, y, kSmallCloudPuffs, kWhiteCloud);
  screen.drawLine(x + 15, y - 1, x + 60, y + 1, kWhiteCloud, LineKind::FilledBox);
  drawRims(screen, x, y, kSmallCloudRims, kWhiteCloud);
}

void drawDarkCloud(Screen& screen, float x, float y) {
  drawPuffs(screen, x, y, kDarkCloudPuffs, kDarkCloud);
  screen.drawLine(x + 15, y - 1, x + 60, y + 1, kDarkCloud, LineKind::FilledBox);
}

void drawBirds(Machine& machine) {
  const float count = randomWhole(machine, 3, 4);
  const float colour = kFlockColours[static_cast<int>(count) - 4];
  for (float bird = 1; bird <= count; ++bird) {
    const float x = randomWhole(machine, 570, 30);
    const float y = randomWhole(machine, 250, 50);
    drawBird(machine.screen, x, y, colour);
  }
}

void drawParatroopers(Machine& machine) {
  const float count = randomWhole(machine, 5, 4);
  for (float trooper = 1; trooper <= count; ++trooper) {
    // With x in 50..579 and y in 70..329 the whole figure stays inside the frame: at the lowest,
    // its feet are at 329 + 19 = 348.
    const float x = randomWhole(machine, 530, 50);
    const float y = randomWhole(machine, 260, 70);
    drawParatrooper(machine.screen, x, y);
  }
}

void drawParatrooper(Screen& screen, float x, float y) {
  placePen(screen, x, y);
  screen.drawCommands(kCanopy);
  screen.drawCommands(kHangingSoldier);
}

void drawMoon(Screen& screen, float mx, float my) {
  // Two arcs of radius 20, the second 10 further right, meet near mx + 3.5 at the top and mx + 5.8
  // at the bottom and enclose a crescent. On the row my it spans about mx - 20 to mx - 10, so the
  // fill starts in its middle, at mx - 15.
  screen.drawCircle(mx, my, 20, kMoonYellow, 1.4f, 5.0f);
  screen.drawCircle(mx + 10, my - 1, 20, kMoonYellow, 1.9f, 4.5f);
  screen.floodFill(mx - 15, my, kMoonYellow, kMoonYellow);
}

void drawSpeckledGround(Machine& machine, float fromY, float a, float b) {
  // Unit 0.3 gives index 1 and colour a, 0.5 gives index 2 and colour b. The sixth entry is there
  // for a product that rounds up to 5, and keeps the pixel.
  const std::array<std::int8_t, 6> inkOfFifth = {Screen::kKeepPixel, rowColour(a),
                                                 rowColour(b),       Screen::kKeepPixel,
                                                 Screen::kKeepPixel, Screen::kKeepPixel};
  drawRandomGround(machine, fromY,
                   [&](float unit) { return inkOfFifth[indexFromUnit(unit, 5, 0)]; });
}

void printSceneLabel(Screen& screen, std::string_view text, float column) {
  // printText is given neither place nor colour, so both must be set on the screen first.
  screen.locate(kLabelRow, column);
  screen.setColor(kLabelColour);
  screen.printText(toCodePage437(text), AfterText::NextRow);
}

}  // namespace zeva
