/*
 * Runs strings of drawing commands on a Screen and checks the pixels, the pen and the revision
 * counter. The pen's position, fraction and angle and the drawing colour last from one
 * drawCommands call to the next, so the order of calls within a test matters. The tests begin with
 * plot, which puts the pen at a known point; with colour 0 it leaves no visible mark.
 */
#include <gtest/gtest.h>

#include <string>

#include "machine/errors.h"
#include "machine/screen.h"

namespace zeva {
namespace {

// Counts over the whole screen, so that stray pixels far from the expected figure are noticed too.
int countColour(const Screen& screen, int colour) {
  int count = 0;
  for (const auto pixel : screen.pixels()) count += pixel == colour;
  return count;
}

TEST(DrawCommands, OutlinedSquareFilledFromInside) {
  Screen screen;
  screen.plot(50, 50, 0);
  // The four moves outline a square of 4 by 4 with 12 pixels, bf1 steps inside to (51, 51) without
  // drawing, and the paint fills the remaining 4, hence 16.
  screen.drawCommands("c8 d3 r3 u3 l3 bf1 p8,8");
  for (int y = 50; y <= 53; ++y) {
    for (int x = 50; x <= 53; ++x) EXPECT_EQ(screen.pixelAt(x, y), 8) << x << "," << y;
  }
  EXPECT_EQ(countColour(screen, 8), 16);
  EXPECT_EQ(screen.pen().x, 51);
  EXPECT_EQ(screen.pen().y, 51);
}

TEST(DrawCommands, RotatedMovesMakeTheNarrowTriangle) {
  Screen screen;
  screen.plot(100, 100, 0);
  screen.drawCommands("C6 ta-25 h30");
  EXPECT_EQ(screen.pen().x, 85);
  EXPECT_EQ(screen.pen().y, 60);
  // Fractions are in 256ths of a pixel, and the pen starts in the middle of its pixel. 100.5 -
  // 14.51171875 is 85.98828125: column 85, and 0.98828125 * 256 = 253.
  EXPECT_EQ(screen.pen().fractionX, 253);  // 100.5 - 14.51171875
  EXPECT_EQ(screen.pen().fractionY, 162);  // 100.5 - 39.8671875
  screen.drawCommands("ta25 g30");
  EXPECT_EQ(screen.pen().x, 71);
  EXPECT_EQ(screen.pen().y, 100);
  screen.drawCommands("ta0 r30");
  EXPECT_EQ(screen.pen().x, 101);
  EXPECT_EQ(screen.pen().y, 100);
  EXPECT_EQ(screen.pen().angle, 0);

  // The same triangle from plain lines between the whole-pixel pen positions; the fractions must
  // not alter which pixels are drawn.
  Screen expected;
  expected.drawLine(100, 100, 85, 60, 6);
  expected.drawLine(85, 60, 71, 100, 6);
  expected.drawLine(71, 100, 101, 100, 6);
  EXPECT_EQ(screen.pixels(), expected.pixels());
}

TEST(DrawCommands, CaseBlanksAndTabsDoNotMatter) {
  Screen spaced;
  Screen packed;
  spaced.plot(100, 100, 0);
  packed.plot(100, 100, 0);
  spaced.drawCommands("C6 ta-25 h30 ta25\tg 30 t a 0 r30 b u4 e - 3");
  // A negative distance reverses the move: from (101, 100), bu4 leads to (101, 96) and e-3 goes
  // down and left to (98, 99).
  packed.drawCommands("c6TA-25H30TA25G30TA0R30BU4E-3");
  EXPECT_EQ(spaced.pixels(), packed.pixels());
  EXPECT_EQ(spaced.pen().x, packed.pen().x);
  EXPECT_EQ(spaced.pen().y, packed.pen().y);
  EXPECT_EQ(packed.pen().x, 98);
  EXPECT_EQ(packed.pen().y, 99);
}

TEST(DrawCommands, ColourAloneDrawsNothingButLasts) {
  Screen screen;
  screen.plot(10, 10, 0);
  screen.drawCommands("c7");
  EXPECT_EQ(screen.revision(), 0u);
  EXPECT_EQ(screen.pen().x, 10);
  screen.drawCommands("r3");
  // A move draws both of its ends, so r3 colours the four pixels 10 to 13.
  EXPECT_EQ(countColour(screen, 7), 4);
}

TEST(DrawCommands, BlankMoveAppliesToOneMoveOnly) {
  Screen screen;
  screen.plot(10, 10, 0);
  screen.drawCommands("c5 br10 r5");
  EXPECT_EQ(screen.pixelAt(15, 10), 0);
  EXPECT_EQ(screen.pixelAt(20, 10), 5);
  EXPECT_EQ(screen.pixelAt(25, 10), 5);
  EXPECT_EQ(countColour(screen, 5), 6);
}

TEST(DrawCommands, AxisMovesAfterARotationKeepTheFraction) {
  Screen screen;
  screen.plot(300, 300, 0);
  screen.drawCommands("ta330 h50");
  const Pen turned = screen.pen();
  // 128 is the half pixel that plot leaves; without a different fraction here the checks below
  // would prove little.
  EXPECT_NE(turned.fractionX, 128);
  screen.drawCommands("ta0 r10 u7");
  EXPECT_EQ(screen.pen().x, turned.x + 10);
  EXPECT_EQ(screen.pen().y, turned.y - 7);
  EXPECT_EQ(screen.pen().fractionX, turned.fractionX);
  EXPECT_EQ(screen.pen().fractionY, turned.fractionY);
}

TEST(DrawCommands, EquivalentAngles) {
  const struct {
    const char* first;
    const char* second;
  } cases[] = {{"ta-25 u40", "ta335 u40"}, {"ta360 u40", "ta0 u40"}, {"ta90 r20", "u20"}};
  for (const auto& c : cases) {
    Screen one;
    Screen other;
    one.plot(200, 200, 0);
    other.plot(200, 200, 0);
    one.drawCommands(std::string("c4 ") + c.first);
    other.drawCommands(std::string("c4 ") + c.second);
    EXPECT_EQ(one.pixels(), other.pixels()) << c.first;
    EXPECT_EQ(one.pen().x, other.pen().x) << c.first;
    EXPECT_EQ(one.pen().y, other.pen().y) << c.first;
  }
}

TEST(DrawCommands, PaintOnTheBorderColourFillsNothing) {
  Screen screen;
  screen.plot(200, 200, 3);
  const auto before = screen.revision();
  // The pen stands on a pixel of the border colour, so the fill stops at once. After bd2 it starts
  // outside and covers the screen except for that one pixel.
  screen.drawCommands("p4,3");
  EXPECT_EQ(screen.revision(), before);
  screen.drawCommands("bd2 p4,3");
  EXPECT_EQ(countColour(screen, 4), 640 * 480 - 1);
}

TEST(DrawCommands, MovesOffTheScreenDrawOnlyTheVisiblePart) {
  Screen screen;
  screen.plot(630, 5, 0);
  // Columns 630 to 639 are visible, which makes 10 pixels, and d10 runs unseen at column 650. The
  // way back then adds columns 635 to 639 in row 15.
  screen.drawCommands("c2 r20 d10");
  EXPECT_EQ(screen.pen().x, 650);
  EXPECT_EQ(countColour(screen, 2), 10);
  screen.drawCommands("l15");
  EXPECT_EQ(screen.pen().x, 635);
  EXPECT_EQ(screen.pixelAt(635, 15), 2);
  EXPECT_EQ(screen.pixelAt(639, 15), 2);
  EXPECT_EQ(countColour(screen, 2), 15);
}

TEST(DrawCommands, MalformedStringsRaise) {
  for (const char* bad : {"x5", "r", "r12345", "c16", "c-1", "ta361", "ta-361", "p4", "p4,", "p4 3",
                          "p4,16", "t25", "r1;", "m10,10", "u+"}) {
    // A fresh screen for each string, so that what one failed string drew or moved cannot affect
    // the next.
    Screen screen;
    screen.plot(50, 50, 0);
    EXPECT_THROW(screen.drawCommands(bad), IllegalFunctionCall) << bad;
  }
}

}  // namespace
}  // namespace zeva
