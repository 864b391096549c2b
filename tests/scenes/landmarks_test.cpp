/*
 * Draws landmarks on a headless screen and reads the pixels back. Bounding boxes catch fills that
 * leak out of an outline, and single probes check that a part has its colour at a known offset
 * from the anchor passed to the drawing function. Rows grow downward, so a `top` is the smallest
 * row and heights are subtracted from a base line. The clock hands are checked first as computed
 * tips, then as pixels at those same tips.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "machine/rounding.h"
#include "scene_fixture.h"
#include "scenes/battlefields.h"

namespace zeva {
namespace {

using scenetest::boundsOf;
using scenetest::colourAt;
using scenetest::PixelBounds;
using scenetest::SceneMachine;

bool isGrey(int colour) { return colour == 7; }
// Colour 0 is the untouched background, so this matches whatever a drawing has left behind,
// whichever colour it used.
bool notSky(int colour) { return colour != 0; }

TEST(EiffelTower, OutlineSpansItsColumnsAndEndsOnTheAntennaUnturned) {
  SceneMachine m;
  const int ex = 200;
  drawEiffelOutline(m.screen(), ex);
  const PixelBounds outline = boundsOf(m.screen(), isGrey);
  EXPECT_EQ(outline.left, ex);
  EXPECT_EQ(outline.right, ex + 170);
  EXPECT_EQ(outline.top, 45);
  EXPECT_EQ(outline.bottom, 360);
  // The pen is state of the screen that outlasts the call. It must rest on the antenna's tip,
  // column `ex` + 87 and row 45, with no rotation left over.
  EXPECT_EQ(m.screen().pen().x, ex + 87);
  EXPECT_EQ(m.screen().pen().y, 45);
  EXPECT_EQ(m.screen().pen().angle, 0);
}

TEST(EiffelTower, FillsStayInsideTheTowerAndTheLightTopsTheAntenna) {
  // Two positions show that the drawing moves with `ex` and that no fill depends on a fixed
  // column.
  for (int ex : {150, 350}) {
    SceneMachine m;
    drawEiffelTower(m.screen(), ex);
    const PixelBounds tower = boundsOf(m.screen(), notSky);
    EXPECT_EQ(tower.left, ex) << ex;
    EXPECT_EQ(tower.right, ex + 170) << ex;
    EXPECT_EQ(tower.top, 42) << ex;
    EXPECT_EQ(tower.bottom, 360) << ex;
    EXPECT_EQ(colourAt(m.screen(), ex + 87, 42), 7);
    // The light adds rows 42 to 44 above the antenna's tip at row 45. It may be at most three
    // columns wide there: for `ex` = 150 these are columns 236 to 238, and the rest of the tower's
    // width must stay sky.
    for (int y = 42; y <= 44; ++y) {
      for (int x = tower.left; x <= tower.right; ++x) {
        if (std::abs(x - (ex + 87)) > 1) {
          EXPECT_EQ(colourAt(m.screen(), x, y), 0) << x << "," << y;
        }
      }
    }
    // The plotted start pixel of the fills is repainted with the legs.
    EXPECT_EQ(colourAt(m.screen(), ex + 15, 355), 7);
    EXPECT_EQ(colourAt(m.screen(), ex + 140, 355), 7);
  }
}

TEST(Lighthouse, StandsWithinItsFootprint) {
  SceneMachine m;
  const int lx = 250, gy = 320;
  drawLighthouse(m.screen(), lx, gy);
  const PixelBounds drawn = boundsOf(m.screen(), notSky);
  EXPECT_EQ(drawn.left, lx - 20);
  EXPECT_EQ(drawn.right, lx + 100);
  EXPECT_EQ(drawn.bottom, gy);
  // The top may be off by one row, unlike the sides and the base, which must match exactly. For
  // `gy` = 320 it lies at row 42, give or take one.
  EXPECT_NEAR(drawn.top, gy - 278, 1);
  // The same row is read two columns apart, and the same column three rows apart, so the light,
  // the middle bar and the cross bar are told from each other by neighbouring pixels.
  EXPECT_EQ(colourAt(m.screen(), lx + 38, gy - 262), 11);  // the light between its bars
  EXPECT_EQ(colourAt(m.screen(), lx + 40, gy - 262), 7);   // the middle bar
  EXPECT_EQ(colourAt(m.screen(), lx + 38, gy - 259), 7);   // the cross bar
  EXPECT_EQ(colourAt(m.screen(), lx + 40, gy - 5), 0);     // the doorway
  EXPECT_EQ(colourAt(m.screen(), lx + 20, gy - 30), 6);    // the ground storey
  EXPECT_EQ(colourAt(m.screen(), lx + 20, gy - 120), 6);   // the second storey's face
}

TEST(ClockTower, HandTipsShowLondonTimeAsTheClockWasSet) {
  // Offsets of the hand tips from the clock's centre; a negative y points up. At 00:00:00 the
  // hands stand at 3:58, and at 21:02 they stand at one o'clock, so the face runs 3 hours 58
  // minutes ahead of the given time. By the same rule 10:30:15 shows 2:28. The last two rows
  // differ in their seconds alone and must give the same tips.
  const struct {
    const char* time;
    int hourX, hourY, minuteX, minuteY;
  } cases[] = {{"10:30:15", 13, -4, 5, 22},
               {"00:00:00", 12, 7, -5, -22},
               {"21:02:59", 7, -12, 0, -23},
               {"21:02:00", 7, -12, 0, -23}};
  for (const auto& c : cases) {
    const ClockHands tips = clockHandTips(100, 200, c.time);
    EXPECT_EQ(roundToWhole(tips.hourX) - 100, c.hourX) << c.time;
    EXPECT_EQ(roundToWhole(tips.hourY) - 200, c.hourY) << c.time;
    EXPECT_EQ(roundToWhole(tips.minuteX) - 100, c.minuteX) << c.time;
    EXPECT_EQ(roundToWhole(tips.minuteY) - 200, c.minuteY) << c.time;
  }
}

TEST(ClockTower, HandsAreDrawnDarkOnTheGreyFace) {
  SceneMachine m;
  // The centre lies 20 columns right of `tx`. The time is the first case of the table above, so
  // the tips are known to be at (13, -4) and (5, 22). Both hands leave the left side and the
  // twelve o'clock mark uncovered.
  const int tx = 300, cx = tx + 20, cy = 223;
  drawClockTower(m.screen(), tx, "10:30:15");
  EXPECT_EQ(colourAt(m.screen(), cx + 13, cy - 4), 8);
  EXPECT_EQ(colourAt(m.screen(), cx + 5, cy + 22), 8);
  EXPECT_EQ(colourAt(m.screen(), cx - 10, cy + 10), 7);  // the face between the hands
  EXPECT_EQ(colourAt(m.screen(), cx, cy - 23), 6);       // the twelve o'clock mark
  EXPECT_EQ(colourAt(m.screen(), tx + 20, 150), 6);      // the roof
  EXPECT_EQ(colourAt(m.screen(), tx + 20, 100), 6);      // the spire
  EXPECT_EQ(colourAt(m.screen(), tx + 20, 60), 0);       // sky above the spire
}

TEST(RadioTower, LatticeCellsFollowTheFullHeight) {
  // The lattice is not laid out from a fixed row: its lowest cell is centred on row 305 for height
  // 50 but on row 296 for height 249. Ten rows below that centre must be empty in both cases.
  const struct { int height, lowestCellCentre; } cases[] = {{50, 305}, {249, 296}};
  for (const auto& c : cases) {
    SceneMachine m;
    drawRadioTower(m.screen(), 200, c.height, 7, 11);
    EXPECT_EQ(colourAt(m.screen(), 205, c.lowestCellCentre), 7) << c.height;
    EXPECT_EQ(colourAt(m.screen(), 205, c.lowestCellCentre + 10), 0) << c.height;
    EXPECT_EQ(colourAt(m.screen(), 205, 279 - c.height), 11) << c.height;  // mast tip
  }
}

TEST(VolcanoCone, FillStaysInsideTheConeAndLeavesTheMouthOpen) {
  const struct { int vx, vy; } cases[] = {{210, 65}, {410, 114}, {310, 90}};
  for (const auto& c : cases) {
    SceneMachine m;
    drawVolcanoCone(m.screen(), c.vx, c.vy);
    const PixelBounds brown = boundsOf(m.screen(), [](int colour) { return colour == 6; });
    // The box is loose and only bounds the fill as a whole. For `vy` = 114 it ends at row 359.
    EXPECT_GE(brown.top, c.vy - 9) << c.vx;
    EXPECT_LE(brown.bottom, c.vy + 245) << c.vx;
    EXPECT_GE(brown.left, c.vx - 150) << c.vx;
    EXPECT_LE(brown.right, c.vx + 150) << c.vx;
    // Above the foot only what lies between the flank lines is brown; below the rim's
    // front arcs (down to vy + 19) the middle of the cone is solid.
    for (int y = c.vy + 10; y < c.vy + 150; ++y) {
      // Half the cone's width at row `y`: 30 at the mouth's centre row, growing by 117 over 190
      // rows. At `vy` + 95 it is 88.5, so with the margin of 1.5 a pixel 91 columns from the axis
      // must be sky.
      const float reach = 30 + 117.0f * static_cast<float>(y - c.vy) / 190;
      for (int x = 10; x <= 630; ++x) {
        if (std::abs(x - c.vx) > reach + 1.5f) {
          ASSERT_EQ(colourAt(m.screen(), x, y), 0) << x << "," << y;
        }
      }
      if (y >= c.vy + 20) {
        EXPECT_EQ(colourAt(m.screen(), c.vx, y), 6) << y;
      }
    }
    // The rows between the back rim at `vy` - 3 and the upper part of the mouth must stay sky on
    // the axis; a fill that got over the rim would colour them.
    for (int y = c.vy - 2; y <= c.vy + 1; ++y) {
      EXPECT_EQ(colourAt(m.screen(), c.vx, y), 0) << "the mouth stays open, row " << y;
    }
    EXPECT_EQ(colourAt(m.screen(), c.vx, c.vy - 3), 8) << "the rim behind the mouth";
    EXPECT_EQ(colourAt(m.screen(), c.vx, c.vy + 19), 8) << "the rim in front of it";
  }
}

TEST(GlacierRidge, ThirtyOneStepsFromColumnTenToSixHundredThirty) {
  SceneMachine m;
  for (int seed = 0; seed < 200; ++seed) {
    // One machine serves all seeds, so the last ridge has to be wiped, or its pixels would count
    // in the new bounds.
    m.screen().clearScreen();
    // Seeding with the loop counter makes a failure repeatable: the seed printed with it draws the
    // same ridge again.
    m.machine->random.seedRandom(static_cast<float>(seed));
    drawGlacierRidge(*m.machine);
    const PixelBounds ice = boundsOf(m.screen(), [](int colour) { return colour == 11; });
    const PixelBounds rock = boundsOf(m.screen(), [](int colour) { return colour == 7; });
    ASSERT_EQ(ice.left, 10) << seed;
    ASSERT_EQ(ice.right, 630) << seed;
    ASSERT_GE(ice.top, 70) << seed;
    ASSERT_LE(ice.bottom, 335) << seed;
    // Rock may reach 11 rows deeper than ice. Where no rock is drawn, the empty bounds have a
    // bottom of -1 and the check holds as well.
    ASSERT_LE(rock.bottom, 346) << seed;
    ASSERT_EQ(colourAt(m.screen(), 10, 200), 11) << seed;
    // Every step leaves ice in each of its columns, and only ice and rock are drawn.
    for (int x = 10; x <= 630; ++x) {
      bool iceInColumn = false;
      for (int y = 0; y < Screen::kHeight; ++y) {
        const int colour = colourAt(m.screen(), x, y);
        iceInColumn = iceInColumn || colour == 11;
        ASSERT_TRUE(colour == 0 || colour == 7 || colour == 11) << x << "," << y;
      }
      ASSERT_TRUE(iceInColumn) << seed << " column " << x;
    }
  }
}

}  // namespace
}  // namespace zeva
