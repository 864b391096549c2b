/*
 * Draws two battlefields, a lighthouse on an island and a clock tower that shows the time of day,
 * each through a scene function that fills and returns a SceneLayout. Both put down sparkles, star
 * dust and the jets' start heights, then draw random numbers for the building's place and paint
 * from back to front. The random numbers come from one generator, so the order of the calls
 * decides the picture. Many outlines are drawing strings that go on from the pen's last place, and
 * a fill needs its outline closed beforehand.
 */
#include <cmath>

#include "machine/palette.h"
#include "scenes/battlefields.h"
#include "scenes/scenery.h"
#include "state/angles.h"
#include "text/number_from_text.h"

namespace zeva {

namespace {

constexpr float kSea = colour::kBlue;
constexpr float kLight = colour::kLightCyan;
constexpr float kEdge = colour::kBlack;
constexpr float kIslandColours[2] = {colour::kLightGrey, colour::kYellow};

// Each wing is an open outline that the side of the brown box closes, so the box must be drawn
// first or the fill would run out. From (0, 0) the left wing goes to (-20, -20), (-20, -80) and
// (0, -60); bl5 then puts the fill inside it, and c0 d60 blackens the shared edge last.
constexpr std::string_view kGroundStoreySides =
    "c6 h20 u60 f20 bl5 p6,6 br5 c0 d60 br80 c6 e20 u60 g20 br5 p6,6 bl5 c0 d60";
// Runs straight on into kThirdStorey and kGallery: begun at (lx - 20, gy - 80), it ends at (lx +
// 95, gy - 165), where the next string takes over both the position and colour 6.
constexpr std::string_view kSecondStorey =
    "c6 e5 f18 r74 e18 f5 bh5 u80 g18 d80 bl74 u80 r74 bl74 h18 d80 bu80 e5 f16 r68 e16 f5";
constexpr std::string_view kThirdStorey =
    "bh5 u50 g16 d50 bl68 u50 r68 bl68 h16 d50 bu50 e5 f14 r62 e14 f5 bh5";
constexpr std::string_view kGallery =
    "l7 c7 f3 h10 d21 bl62 u21 r62 bl62 g10 e3 c6 l7 br7 c7 e7 bg10 c7 f10 r62 e10";
constexpr std::string_view kGalleryFaces = "p7,7 br10 p7,7 br60 p7,7";
constexpr std::string_view kLanternBars = "c7 u18 br3 d18 br3 u18 br3 bd9 l12";
constexpr std::string_view kStoreyFaces = "p6,6 br10 p6,6 br70 p6,6 bu70 p6,6 bl10 p6,6 bl70 p6,6";

constexpr std::string_view kClockTowerRoof = "C6 r70 h20 l30 g20";
// ta-25 and ta25 tilt the diagonals h and g into two steep sides that climb about 40 rows and meet
// over the middle; ta0 undoes the tilt, so that r30 is level and closes the triangle for the fill.
constexpr std::string_view kClockTowerSpire = "C6 ta-25 h30 ta25 g30 ta0 r30";

// London is three hours ahead; the clock was set 58 minutes fast and never wraps round.
constexpr float kLondonHoursAhead = 3;
constexpr float kMinutesFast = 58;
constexpr float kHourHandLength = 14;
constexpr float kMinuteHandLength = 23;
constexpr float kHourMarkRadius = 23;

// The hours or the minutes of the time of day, 0 when they are not a number.
float clockField(std::string_view digits) {
  return static_cast<float>(numberFromText<int>(digits).value_or(0));
}

void drawIsland(Screen& screen, float lx, float gy, float colour) {
  // Close, flat rings make up each mound. The hole inside the large one's first radius of 30 is
  // covered later by the lighthouse's ground storey.
  for (float r = 30; r <= 99; r += 3) screen.drawCircle(lx + 40, gy - 6, r, colour, {}, {}, 0.2f);
  for (float r = 1; r <= 23; r += 2) screen.drawCircle(lx + 190, gy - 7, r, colour, {}, {}, 0.5f);
  screen.drawLine(lx + 80, gy - 20, lx + 190, gy + 5, colour, LineKind::FilledBox);
}

}  // namespace

void drawLighthouse(Screen& screen, float lx, float gy) {
  screen.drawLine(lx, gy, lx + 80, gy - 60, colour::kBrown, LineKind::FilledBox);
  placePen(screen, lx, gy);
  screen.drawCommands(kGroundStoreySides);

  placePen(screen, lx - 20, gy - 80);
  screen.drawCommands(kSecondStorey);
  screen.drawCommands(kThirdStorey);
  screen.drawCommands(kGallery);

  // The gallery faces are filled up to light grey borders. The black edges at lx + 9 and lx + 71
  // replace two of those borders, so they must come after the fills.
  placePen(screen, lx + 4, gy - 222, kEdge);
  screen.drawCommands(kGalleryFaces);
  screen.drawLine(lx + 9, gy - 211, lx + 9, gy - 232, kEdge);
  screen.drawLine(lx + 71, gy - 211, lx + 71, gy - 232, kEdge);

  screen.drawLine(lx + 25, gy - 233, lx + 55, gy - 243, colour::kBrown, LineKind::FilledBox);
  screen.drawLine(lx + 32, gy - 244, lx + 48, gy - 270, colour::kLightGrey, LineKind::FilledBox);
  screen.drawLine(lx + 35, gy - 250, lx + 45, gy - 268, kLight, LineKind::FilledBox);
  placePen(screen, lx + 37, gy - 250);
  screen.drawCommands(kLanternBars);
  screen.drawCircle(lx + 40, gy - 270, 8, colour::kLightGrey, 0.0f, 3.2f);
  screen.floodFill(lx + 40, gy - 272, colour::kLightGrey, colour::kLightGrey);

  placePen(screen, lx, gy - 100, kEdge);
  screen.drawCommands(kStoreyFaces);
  screen.drawLine(lx + 4, gy - 65, lx + 77, gy - 150, kEdge, LineKind::Box);
  screen.drawLine(lx + 6, gy - 152, lx + 74, gy - 206, kEdge, LineKind::Box);

  // The arc runs from 6.0 through 0 and over the top to 3.4, which leaves a gap at the bottom; the
  // line closes it before the fill. The smaller arch higher up works the same way.
  screen.drawCircle(lx + 40, gy - 7, 20, kEdge, 6.0f, 3.4f, 2.0f);
  screen.drawLine(lx + 30, gy - 1, lx + 50, gy - 1, kEdge);
  screen.floodFill(lx + 40, gy - 5, kEdge, kEdge);
  screen.drawCircle(lx + 40, gy - 159, 10, kEdge, 6.0f, 3.4f, 2.0f);
  screen.drawLine(lx + 35, gy - 156, lx + 45, gy - 156, kEdge);
  screen.floodFill(lx + 40, gy - 160, kEdge, kEdge);

  screen.drawLine(lx + 38, gy - 100, lx + 43, gy - 110, kEdge, LineKind::FilledBox);
  screen.drawLine(lx + 39, gy - 190, lx + 42, gy - 195, kEdge, LineKind::FilledBox);
}

SceneLayout drawLighthouseScene(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  SceneLayout layout;
  drawSparkles(machine, 20);
  drawStarDust(machine, kStarDust);
  drawStartHeights(machine, record, layout);

  const float gy = randomWhole(machine, 45, 290);
  const float offset = randomWhole(machine, 100, 1);
  const float side = randomWhole(machine, 2, 1);
  const float lx = side == 1 ? 290 + offset : 290 - offset;

  screen.drawLine(10, gy - 20, 630, 357, kSea, LineKind::FilledBox);
  // Testing for 1 keeps the index inside the table even if the draw rounds up to 3.
  const float islandColour = kIslandColours[randomWhole(machine, 2, 1) == 1 ? 0 : 1];
  drawIsland(screen, lx, gy, islandColour);
  drawMoon(screen, lx - 80, gy - 220);
  drawLighthouse(screen, lx, gy);

  closeScene(machine, record, layout);
  return layout;
}

// Angles are in degrees, clockwise on the screen, with -90 pointing up. For 21:10 the sums give 24
// hours and 68 minutes: the hour hand is at 720 + 34 - 90 = 664, which is 34 past the top or 1:08,
// and the minute hand at 318, which is 48 past the top or 8 minutes. Whole turns change nothing in
// the cosine and sine, so neither sum has to be wrapped.
ClockHands clockHandTips(float cx, float cy, std::string_view timeOfDay) {
  const std::size_t colon = timeOfDay.find(':');
  const float hours = clockField(timeOfDay.substr(0, colon)) + kLondonHoursAhead;
  const float minutes = clockField(timeOfDay.substr(colon + 1, 2)) + kMinutesFast;

  const float hourAngle = hours * 30 + (minutes * 30 / 60 - 90);
  const float hourRadians = radiansOf(hourAngle);
  const float minuteAngle = minutes * 6 - 90;
  const float minuteRadians = radiansOf(minuteAngle);
  return {cx + std::cos(hourRadians) * kHourHandLength,
          cy + std::sin(hourRadians) * kHourHandLength,
          cx + std::cos(minuteRadians) * kMinuteHandLength,
          cy + std::sin(minuteRadians) * kMinuteHandLength};
}

void drawClockTower(Screen& screen, float tx, std::string_view timeOfDay) {
  screen.drawLine(tx - 10, 360, tx + 50, 260, colour::kBrown, LineKind::FilledBox);
  screen.drawLine(tx - 20, 258, tx + 60, 188, colour::kBrown, LineKind::Box);
  screen.drawLine(tx - 15, 253, tx + 55, 193, colour::kBrown, LineKind::Box);
  screen.drawLine(tx - 10, 186, tx + 50, 166, colour::kLightGrey, LineKind::FilledBox);

  placePen(screen, tx - 15, 164);
  screen.drawCommands(kClockTowerRoof);
  screen.floodFill(tx, 160, colour::kBrown, colour::kBrown);
  screen.drawLine(tx + 5, 142, tx + 35, 110, colour::kLightGrey, LineKind::FilledBox);
  placePen(screen, tx + 35, 108);
  screen.drawCommands(kClockTowerSpire);
  screen.floodFill(tx + 20, 105, colour::kBrown, colour::kBrown);

  const float cx = tx + 20;
  const float cy = 223;
  // The grey circle bounds the fill, so the brown rim of the same size may only go over it
  // afterwards.
  screen.drawCircle(cx, cy, 27, colour::kLightGrey);
  screen.floodFill(cx, cy, colour::kLightGrey, colour::kLightGrey);
  screen.drawCircle(cx, cy, 27, colour::kBrown);
  screen.drawCircle(cx, cy, 18, colour::kBrown);
  screen.drawCircle(cx, cy, 2, colour::kDarkGrey);

  const ClockHands hands = clockHandTips(cx, cy, timeOfDay);
  for (float i = 1; i <= 12; ++i) {
    // Mark 12 gets -90, straight up, and mark 3 gets -360, which points right.
    const float radians = radiansOf((i - 12) * 30 - 90);
    const float px = cx + std::cos(radians) * kHourMarkRadius;
    const float py = cy + std::sin(radians) * kHourMarkRadius;
    screen.plot(px, py, colour::kBrown);
    screen.plot(px + 1, py, colour::kBrown);
    screen.plot(px - 1, py, colour::kBrown);
  }

  screen.drawLine(cx, cy, hands.hourX, hands.hourY, colour::kDarkGrey);
  screen.drawLine(cx + 1, cy, hands.hourX + 1, hands.hourY, colour::kDarkGrey);
  screen.drawLine(cx - 1, cy + 2, hands.hourX - 1, hands.hourY, colour::kDarkGrey);
  screen.drawLine(cx, cy, hands.minuteX, hands.minuteY, colour::kDarkGrey);
  screen.drawLine(cx + 1, cy, hands.minuteX + 1, hands.minuteY, colour::kDarkGrey);
  screen.drawLine(cx - 1, cy, hands.minuteX - 1, hands.minuteY, colour::kDarkGrey);
}

SceneLayout drawClockTowerScene(Machine& machine, const SceneRecord& record) {
  Screen& screen = machine.screen;
  SceneLayout layout;
  drawSparkles(machine, 20);
  drawStarDust(machine, kStarDust);
  drawStartHeights(machine, record, layout);

  // The moon's place is reckoned from a first guess at the tower's place.
  const float bx = randomWhole(machine, 240, 180);
  const float by = randomWhole(machine, 40, 320);
  const float offset = randomWhole(machine, 50, 1);
  const float side = randomWhole(machine, 2, 1);
  const float mx = side == 1 ? bx + offset : bx - offset;
  drawMoon(screen, mx - 80, by - 220);

  // A fresh draw, so the moon keeps no fixed distance from the tower. The four draws above still
  // affect it, because they use up numbers before it.
  const float tx = randomWhole(machine, 240, 180);
  drawClockTower(screen, tx, machine.clock.timeOfDay());

  closeScene(machine, record, layout);
  return layout;
}

}  // namespace zeva
