/*
 * Draws on blank 640 by 480 screens held in memory and checks what is left behind: pixels, text
 * cursor, pen and the revision counter. Two helpers turn a picture into a set of points, which
 * tests count, compare or check for gaps. Where a picture is hard to write down, it is drawn in
 * two ways on two screens and the pixel buffers must match. The revision is read before an
 * operation and compared after it, so setup drawing has to come before that first reading.
 */
#include "machine/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "machine/errors.h"
#include "machine/font.h"
#include "machine/rounding.h"

namespace zeva {
namespace {

using Point = std::pair<int, int>;

// Scans the screen row by row and returns points as x, then y. Colour 0 is the blank background,
// so asking for 0 also returns untouched pixels. The set's size is the area painted, which most
// counts in these tests rely on.
std::set<Point> pixelsOfColour(const Screen& screen, int colour) {
  std::set<Point> found;
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) {
      if (screen.pixelAt(x, y) == colour) found.insert({x, y});
    }
  }
  return found;
}

// Spreads from the first point to its eight neighbours and compares the number reached with the
// total. {(0,0), (1,1)} passes through the shared corner, {(0,0), (2,0)} does not. An empty set
// passes, so a test that needs something drawn must check that separately.
bool eightConnected(const std::set<Point>& points) {
  if (points.empty()) return true;
  std::set<Point> reached{*points.begin()};
  std::vector<Point> todo{*points.begin()};
  while (!todo.empty()) {
    // Copied, not referenced: pop_back destroys the element on the next line.
    const auto [x, y] = todo.back();
    todo.pop_back();
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const Point next{x + dx, y + dy};
        // insert succeeds just once per point, so a point is queued once and the loop ends. The
        // point itself, at dx = dy = 0, is already reached and is not queued again.
        if (points.count(next) && reached.insert(next).second) todo.push_back(next);
      }
    }
  }
  return reached.size() == points.size();
}

// The screen is filled with colour 4 first, so an unlit glyph pixel painted 0 can be told from one
// left alone. Row 2, column 3 counts from 1 in cells of 8 by 16 pixels, so the cell starts at
// ((3-1)*8, (2-1)*16) = (16, 16).
TEST(ScreenText, EachCharacterPaintsItsWholeCell) {
  Screen screen;
  screen.drawLine(0, 0, 639, 479, 4, LineKind::FilledBox);
  screen.setColor(6);
  screen.locate(2, 3);
  screen.printText("A", AfterText::StayOnRow);
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 8; ++column) {
      // The top bit of a glyph row is its leftmost pixel: column 0 tests 0x80, column 7 tests
      // 0x01.
      const bool lit = kFontGlyphs['A'][row] & (0x80 >> column);
      EXPECT_EQ(screen.pixelAt(16 + column, 16 + row), lit ? 6 : 0);
    }
  }
  // The cell covers x 16 to 23 and y 16 to 31; these three pixels lie just left, right and below
  // it and must keep the fill.
  EXPECT_EQ(screen.pixelAt(15, 16), 4);
  EXPECT_EQ(screen.pixelAt(24, 31), 4);
  EXPECT_EQ(screen.pixelAt(16, 32), 4);
  EXPECT_EQ(screen.cursorRow(), 2);
  EXPECT_EQ(screen.cursorColumn(), 4);
}

// Text past column 80 is dropped instead of wrapping, and moving to the next row from row 30 stays
// on row 30.
TEST(ScreenText, CursorMovesAndStopsAtTheEdges) {
  Screen screen;
  screen.locate(30, 79);
  screen.printText("\xdb\xdb\xdb", AfterText::NextRow);  // the third block falls past column 80
  EXPECT_EQ(screen.pixelAt(639, 479), 15);
  // Two full blocks of 8 by 16 remain, 256 pixels, in colour 15, the foreground of a new screen. A
  // wrapped third block, or a scroll, would change the count or the corner pixel above.
  EXPECT_EQ(pixelsOfColour(screen, 15).size(), 2u * 8 * 16);
  EXPECT_EQ(screen.cursorRow(), 30);
  EXPECT_EQ(screen.cursorColumn(), 1);
  screen.locate(4, 10);
  screen.printText("ab", AfterText::NextRow);
  EXPECT_EQ(screen.cursorRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// Clearing wipes the pixels and sends the cursor home to row 1, column 1, but a colour set earlier
// stays in force for the next text.
TEST(ScreenText, ClearScreenKeepsTheForegroundColour) {
  Screen screen;
  screen.setColor(9);
  screen.locate(7, 7);
  screen.printText("x", AfterText::StayOnRow);
  screen.clearScreen();
  EXPECT_TRUE(pixelsOfColour(screen, 9).empty());
  EXPECT_EQ(screen.foregroundColour(), 9);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

// The number's text starts with a blank or a minus sign, drops the zero before the point, and is
// followed by one blank: 0.5 becomes " .5 " and -90 becomes "-90 ".
TEST(ScreenText, PrintNumberWritesTheNumberTextAndOneBlank) {
  const struct {
    float value;
    const char* written;
  } cases[] = {{0.5f, " .5 "}, {-0.5f, "-.5 "}, {150, " 150 "}, {90, " 90 "}, {-90, "-90 "}};
  for (const auto& c : cases) {
    Screen printed;
    Screen expected;
    printed.printNumber(c.value, AfterText::StayOnRow);
    expected.printText(c.written, AfterText::StayOnRow);
    EXPECT_EQ(printed.pixels(), expected.pixels()) << c.written;
    // Blanks paint 0 on a screen that is already 0, so equal pixels cannot show a missing blank.
    // The cursor column can: " 150 " leaves it at column 6.
    EXPECT_EQ(printed.cursorColumn(), expected.cursorColumn()) << c.written;
  }
}

// Minus one tells a place off the screen from a blank pixel, which reads 0. Coordinates are
// rounded before the range check, so 639.4 is still the last column.
TEST(ScreenPixels, PixelAtOffTheScreenIsMinusOne) {
  Screen screen;
  screen.plot(639, 479, 12);
  EXPECT_EQ(screen.pixelAt(700, 100), -1);
  EXPECT_EQ(screen.pixelAt(100, -3), -1);
  EXPECT_EQ(screen.pixelAt(639.5f, 0), -1);  // rounds to 640
  EXPECT_EQ(screen.pixelAt(639.4f, 479.4f), 12);
  EXPECT_EQ(screen.pixelAt(0, 0), 0);
}

// Halves round to the even number: 30.5 goes to row 30, while 639.5 in the test above goes to 640.
// The pen keeps the rounded position of the plot, and a line changes its colour but leaves its
// place.
TEST(ScreenPixels, PlotMovesThePenAndLinesOnlyColourIt) {
  Screen screen;
  screen.setColor(11);
  screen.plot(20.6f, 30.5f);
  EXPECT_EQ(screen.pixelAt(21, 30), 11);
  EXPECT_EQ(screen.pen().x, 21);
  EXPECT_EQ(screen.pen().y, 30);
  EXPECT_EQ(screen.pen().colour, 11);
  screen.drawLine(0, 0, 5, 5, 2);
  EXPECT_EQ(screen.pen().x, 21);
  EXPECT_EQ(screen.pen().colour, 2);
}

// Plotting the colour a pixel already has, or plotting off the screen, is no change. The revision
// may move by any amount when a pixel does change, so it is compared with greater-than.
TEST(ScreenPixels, RevisionGrowsOnlyWhenAPixelChanges) {
  Screen screen;
  const auto start = screen.revision();
  screen.plot(5, 5, 0);
  screen.plot(-5, 5, 3);
  EXPECT_EQ(screen.revision(), start);
  screen.plot(5, 5, 3);
  EXPECT_GT(screen.revision(), start);
}

// A row of plots must leave what the plots one by one leave: pixels, pen and whether the
// revision moved, also where the row runs off the screen.
TEST(ScreenPixels, PlotRowIsAPlotForEachEntry) {
  constexpr std::int8_t k = Screen::kKeepPixel;
  // The 3s match the background painted below and so change nothing. The last two entries keep
  // their pixels, so the pen must end at entry 12, not 14: at x = 112 for a row starting at 100.
  const std::vector<std::int8_t> mixed = {3, k, 5, 5, k, 3, 9, 1, 0, k, 7, 3, 3, k, k};
  // A row of keeps must leave the pen where the setup put it, at (1, 2) in colour 4.
  const std::vector<std::int8_t> keepsOnly(20, k);
  struct Case {
    float x, y;
    const std::vector<std::int8_t>& entries;
  };
  // The starts cut the row at both edges: from -6, entry 6 is the first on the screen; from 632,
  // entry 7 is the last. The other rows lie above the screen, start on a half, hold nothing to
  // draw, or end before x = 0.
  const Case cases[] = {{100, 200, mixed}, {-6, 200, mixed},   {632, 479, mixed},
                        {100, -1, mixed},  {99.5f, 10, mixed}, {10, 10, keepsOnly},
                        {-100, 300, mixed}};
  for (const Case& c : cases) {
    Screen row;
    Screen plots;
    for (Screen* screen : {&row, &plots}) {
      screen->drawLine(0, 0, 639, 479, 3, LineKind::FilledBox);
      screen->plot(1, 2, 4);
    }
    const auto rowStart = row.revision();
    const auto plotsStart = plots.revision();
    row.plotRow(c.x, c.y, c.entries);
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      // The start is rounded once and the index added after. Rounding each sum would send both
      // 99.5 and 100.5 to 100 and put two entries on one pixel.
      if (c.entries[i] != k) plots.plot(std::round(c.x) + i, c.y, c.entries[i]);
    }
    const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
    EXPECT_EQ(row.pixels(), plots.pixels()) << where;
    // Compares whether the revision moved, not how far, so a row need not count its changes as
    // single plots do.
    EXPECT_EQ(row.revision() > rowStart, plots.revision() > plotsStart) << where;
    const Pen& rowPen = row.pen();
    const Pen& plotsPen = plots.pen();
    EXPECT_EQ(
        std::tie(rowPen.x, rowPen.y, rowPen.colour, rowPen.fractionX, rowPen.fractionY),
        std::tie(plotsPen.x, plotsPen.y, plotsPen.colour, plotsPen.fractionX, plotsPen.fractionY))
        << where;
  }
}

// The keyboard tells a wait for a key by a revision that stood still: every operation
// must move it when it changed a pixel, here the last one of the screen, and never when
// it is done again over itself.
TEST(ScreenPixels, EachOperationMovesTheRevisionOnlyWhenItChangesAPixel) {
  // Exclusive-or with zeros leaves each pixel as it is, so this block is an operation that must
  // not move the revision.
  const ImageBlock blank{3, 2, std::vector<std::uint8_t>(6, 0)};
  const ImageBlock bar{3, 2, std::vector<std::uint8_t>(6, 0x1C)};  // colour 12 and high bits
  // Each entry reaches pixel (639, 479): the circle spans 619 + 20, the row runs from 628 over 12
  // entries, the image covers x 637 to 639. Each must also repeat itself exactly, so the text sets
  // its cursor first and the drawing string walks a closed path that brings the pen back to where
  // it began.
  const std::pair<const char*, std::function<void(Screen&)>> operations[] = {
      {"clear", [](Screen& s) { s.clearScreen(); }},
      {"level line", [](Screen& s) { s.drawLine(-5, 479, 700, 479, 3); }},
      {"steep line", [](Screen& s) { s.drawLine(639, 479, 600, -90, 3); }},
      {"box", [](Screen& s) { s.drawLine(1, 1, 639, 479, 3, LineKind::Box); }},
      {"filled box", [](Screen& s) { s.drawLine(-9, 470, 900, 479, 3, LineKind::FilledBox); }},
      {"text", [](Screen& s) { s.locate(30, 78), s.printText("ZEV", AfterText::StayOnRow); }},
      {"circle", [](Screen& s) { s.drawCircle(619, 479, 20, 3); }},
      {"arc", [](Screen& s) { s.drawCircle(619, 479, 20, 3, 0.0f, 0.5f); }},
      {"fill", [](Screen& s) { s.floodFill(0, 0, 3); }},
      {"fill to a border", [](Screen& s) { s.floodFill(0, 0, 3, 2); }},
      {"drawing string", [](Screen& s) { s.drawCommands("c3 r639 d479 l639 u479"); }},
      {"replace", [&](Screen& s) { s.putImage(637, 478, bar, PutMode::Replace); }},
      {"row of plots", [&](Screen& s) { s.plotRow(628, 479, std::vector<std::int8_t>(12, 3)); }},
  };
  for (const auto& [name, operation] : operations) {
    Screen screen;
    // Colour 1 marks the last pixel with a value that none of the operations leaves there. It also
    // puts the pen at the corner, where the drawing string starts.
    screen.plot(639, 479, 1);
    const auto start = screen.revision();
    operation(screen);
    EXPECT_GT(screen.revision(), start) << name;
    // The operations leave different colours, 0 after clearing and 12 after the image, so the
    // check asks just that the mark is gone.
    EXPECT_NE(screen.pixelAt(639, 479), 1) << name;
    const auto drawn = screen.revision();
    operation(screen);
    // Runs after the repeat, so one comparison covers both: neither may have moved the revision.
    screen.putImage(637, 478, blank, PutMode::ExclusiveOr);
    EXPECT_EQ(screen.revision(), drawn) << name;
  }
}

// Swapping the ends must not shift a pixel, or a line could not be erased by drawing it back the
// other way. The cases are a shallow, a steep, a nearly upright and an exactly diagonal line.
TEST(ScreenLines, SamePixelsWhicheverEndComesFirst) {
  const int ends[][4] = {{3, 7, 40, 20}, {100, 100, 85, 60}, {10, 10, 13, 70}, {5, 5, 9, 9}};
  for (const auto& e : ends) {
    Screen forward;
    Screen backward;
    forward.drawLine(e[0], e[1], e[2], e[3], 5);
    backward.drawLine(e[2], e[3], e[0], e[1], 5);
    EXPECT_EQ(forward.pixels(), backward.pixels());
    EXPECT_EQ(forward.pixelAt(e[0], e[1]), 5);
    EXPECT_EQ(forward.pixelAt(e[2], e[3]), 5);
    const auto drawn = pixelsOfColour(forward, 5);
    EXPECT_TRUE(eightConnected(drawn));
    // A line has one pixel per step along its longer axis: (3,7) to (40,20) spans 37 across and 13
    // down, so 38 pixels. Together with the check for gaps, this rules out doubled pixels at the
    // steps.
    EXPECT_EQ(static_cast<int>(drawn.size()),
              std::max(std::abs(e[2] - e[0]), std::abs(e[3] - e[1])) + 1);
  }
}

// The visible part must be the same pixels the whole line would have. From -1000 to 2000 that is a
// full row of 640.
TEST(ScreenLines, OffScreenPartsAreClippedPerPixel) {
  Screen screen;
  screen.drawLine(-1000, 240, 2000, 240, 7);
  EXPECT_EQ(pixelsOfColour(screen, 7).size(), 640u);
  screen.drawLine(-1e9f, -1e9f, 1e9f, 1e9f, 8);
  EXPECT_EQ(screen.pixelAt(100, 100), 8);
  // The line runs along x = y, so it enters at (0, 0) and leaves at (479, 479), 480 pixels, even
  // with ends far beyond the screen.
  EXPECT_EQ(pixelsOfColour(screen, 8).size(), 480u);
}

TEST(ScreenLines, BoxesTakeTheirCornersInAnyOrder) {
  Screen box;
  Screen reversed;
  box.drawLine(10, 20, 30, 25, 3, LineKind::Box);
  reversed.drawLine(30, 20, 10, 25, 3, LineKind::Box);
  EXPECT_EQ(box.pixels(), reversed.pixels());
  // The box is 21 wide and 6 high: two rows of 21 and, between them, two sides of 4, since the
  // corners belong to the rows. That makes 50.
  EXPECT_EQ(pixelsOfColour(box, 3).size(), 2u * 21 + 2u * 4);
  Screen filled;
  filled.drawLine(630, 470, 700, 500, 4, LineKind::FilledBox);
  // Only x 630 to 639 and y 470 to 479 lie on the screen, 10 by 10.
  EXPECT_EQ(pixelsOfColour(filled, 4).size(), 10u * 10);
}

// At radius 1 the four points touch by their corners alone and the centre stays blank.
TEST(ScreenCircles, RadiusZeroIsTheCentreAndRadiusOneADiamond) {
  Screen dot;
  dot.drawCircle(50, 50, 0, 14);
  EXPECT_EQ(pixelsOfColour(dot, 14), (std::set<Point>{{50, 50}}));
  Screen ring;
  ring.drawCircle(50, 50, 1, 14);
  EXPECT_EQ(pixelsOfColour(ring, 14), (std::set<Point>{{49, 50}, {51, 50}, {50, 49}, {50, 51}}));
}

// The radius belongs to the longer axis and the aspect shortens the other. With 100 and 0.5 the
// height radius is 50, so the top is at 240 - 50 = 190; with 2.0 the width radius is 50, so the
// right edge is at 370.
TEST(ScreenCircles, AspectSqueezesOneAxis) {
  Screen flat;
  flat.drawCircle(320, 240, 100, 2, std::nullopt, std::nullopt, 0.5f);
  EXPECT_EQ(flat.pixelAt(420, 240), 2);
  EXPECT_EQ(flat.pixelAt(320, 190), 2);
  EXPECT_EQ(flat.pixelAt(320, 290), 2);
  EXPECT_EQ(flat.pixelAt(320, 140), 0);
  Screen tall;
  tall.drawCircle(320, 240, 100, 2, std::nullopt, std::nullopt, 2.0f);
  EXPECT_EQ(tall.pixelAt(320, 140), 2);
  EXPECT_EQ(tall.pixelAt(370, 240), 2);
  EXPECT_EQ(tall.pixelAt(420, 240), 0);
}

// Far beyond the screen the outline's squares no longer fit a whole number.
TEST(ScreenCircles, AHugeCircleCentredOnTheScreenLeavesItUntouched) {
  // 60000 squared is 3,600,000,000, more than a signed 32-bit integer holds, and a wrapped value
  // could place outline pixels on the screen.
  Screen huge;
  huge.drawCircle(320, 240, 60000, 14);
  EXPECT_TRUE(pixelsOfColour(huge, 14).empty());
  huge.drawCircle(320, 60240, 60000, 14);  // its top passes through (320, 240)
  // Shows that a huge circle is still drawn where it crosses the screen, so skipping large radii
  // would not pass.
  EXPECT_EQ(huge.pixelAt(320, 240), 14);
}

// The game fills many shapes bounded by circles: the outline must be closed.
TEST(ScreenCircles, OutlinesAreClosedSoAFillStaysInside) {
  // At small sizes the shape goes flat: radius 1 with aspect 0.2 has a height radius of 0.2, which
  // rounds to 0. The fill may then start on the outline itself and change nothing, which still
  // counts as staying inside.
  for (const float radius : {1.0f, 2.0f, 3.0f, 5.0f, 10.0f, 37.5f, 100.0f, 150.0f}) {
    for (const float aspect : {0.2f, 0.5f, 0.83f, 1.0f, 1.5f, 2.0f}) {
      Screen screen;
      screen.drawCircle(320, 240, radius, 2, std::nullopt, std::nullopt, aspect);
      EXPECT_TRUE(eightConnected(pixelsOfColour(screen, 2))) << radius << " " << aspect;
      screen.floodFill(320, 240, 4, 2);
      // The probes lie outside the largest outline: 180 above and 170 left of the centre, against
      // a radius of 150. A single gap would let the fill run over the whole outside and reach
      // them.
      EXPECT_EQ(screen.pixelAt(0, 0), 0) << radius << " " << aspect;
      EXPECT_EQ(screen.pixelAt(320, 60), 0) << radius << " " << aspect;
      EXPECT_EQ(screen.pixelAt(150, 240), 0) << radius << " " << aspect;
    }
  }
}

TEST(ScreenCircles, ArcsRunCounterClockwiseFromStartToEnd) {
  // Angles are in radians, with 0 at the right and growing counter-clockwise, so the top is near
  // 1.57, the left near 3.14 and the bottom near 4.71. An end below its start runs on through 0:
  // from 5.0 to 2.0 passes the right and the top, but neither the left nor the bottom.
  const struct {
    float start, end;
    bool top, bottom, right, left;
  } cases[] = {
      {5.0f, 2.0f, true, false, true, false},
      {1.0f, 4.4f, true, false, false, true},
      {0.0f, 3.14159f, true, false, true, true},
      {3.2f, 6.2f, false, true, false, false},
  };
  for (const auto& c : cases) {
    Screen screen;
    screen.drawCircle(320, 240, 50, 6, c.start, c.end);
    EXPECT_EQ(screen.pixelAt(320, 190) == 6, c.top) << c.start << " " << c.end;
    EXPECT_EQ(screen.pixelAt(320, 290) == 6, c.bottom) << c.start << " " << c.end;
    EXPECT_EQ(screen.pixelAt(370, 240) == 6, c.right) << c.start << " " << c.end;
    EXPECT_EQ(screen.pixelAt(270, 240) == 6, c.left) << c.start << " " << c.end;
  }
}

// 2π as a float lies a little above the true 2π: it still ends the turn, not a new one.
TEST(ScreenCircles, AnEndAngleOfTwoPiInSinglePrecisionIsTheWholeCircle) {
  Screen whole;
  whole.drawCircle(320, 240, 50, 6);
  const float twoPi = 2 * std::numbers::pi_v<float>;
  Screen explicitEnd;
  // Folded back into one turn, the end would be about 0.0000002 and leave just the first pixel of
  // the circle.
  explicitEnd.drawCircle(320, 240, 50, 6, 0.0f, twoPi);
  EXPECT_EQ(explicitEnd.pixels(), whole.pixels());
  Screen lowerHalf;
  lowerHalf.drawCircle(320, 240, 50, 6, std::numbers::pi_v<float>, twoPi);
  EXPECT_EQ(lowerHalf.pixelAt(320, 290), 6);
  EXPECT_EQ(lowerHalf.pixelAt(320, 190), 0);
}

TEST(ScreenCircles, ArcsHaveNoGapsAndReachTheirEnds) {
  for (const float radius : {2.0f, 7.0f, 40.0f, 120.0f}) {
    for (const float aspect : {0.3f, 1.0f, 2.0f}) {
      // The first pair names its type and the others take it. The list holds arcs that cross 0,
      // such as 6.0 to 0.1, and very short ones, such as 3.0 to 3.3.
      for (const auto& [start, end] : {std::pair{5.0f, 2.0f},
                                       {1.0f, 4.4f},
                                       {0.3f, 0.9f},
                                       {3.0f, 3.3f},
                                       {6.0f, 0.1f},
                                       {4.0f, 5.9f}}) {
        Screen screen;
        screen.drawCircle(320, 240, radius, 5, start, end, aspect);
        const auto drawn = pixelsOfColour(screen, 5);
        EXPECT_TRUE(eightConnected(drawn)) << radius << " " << aspect << " " << start;
        // Works out both radii apart from the screen's own code: radius 120 with aspect 2 gives 60
        // across and 120 up.
        const double rx = aspect <= 1 ? radius : radius / aspect;
        const double ry = aspect <= 1 ? radius * aspect : radius;
        for (const float angle : {start, end}) {
          // Screen rows grow downwards, so the sine is subtracted. Radius 40, aspect 1 and angle
          // 0.9 give 24.86 and 31.33, so the tip is (345, 209).
          const Point tip{320 + roundToWhole(rx * std::cos(angle)),
                          240 - roundToWhole(ry * std::sin(angle))};
          EXPECT_TRUE(drawn.count(tip)) << radius << " " << aspect << " " << angle;
        }
      }
    }
  }
}

// With no border given, the fill colour is the border. The first call starts on its own colour and
// the second on a named border of 3; both must leave the screen alone.
TEST(ScreenFill, StartOnTheBorderColourChangesNothing) {
  Screen screen;
  screen.drawLine(0, 50, 639, 50, 3);
  const auto before = screen.revision();
  screen.floodFill(10, 50, 3);
  screen.floodFill(10, 50, 5, 3);
  EXPECT_EQ(screen.revision(), before);
  EXPECT_TRUE(pixelsOfColour(screen, 5).empty());
}

// The border's pixels meet at corners, so a fill that stepped diagonally would slip through. The
// triangle x + y <= 99 holds 100 + 99 + ... + 1 = 5050 pixels, its border included because that
// has the same colour.
TEST(ScreenFill, ADiagonalBorderHoldsTheFill) {
  Screen screen;
  screen.drawLine(0, 99, 99, 0, 2);
  screen.floodFill(10, 10, 2);
  EXPECT_EQ(screen.pixelAt(10, 10), 2);
  EXPECT_EQ(screen.pixelAt(60, 60), 0);
  EXPECT_EQ(pixelsOfColour(screen, 2).size(), 100u * 101 / 2);
}

// A fill that stopped at pixels needing no change would leave the right half blank. The inside
// runs from 11 to 49 both ways, 39 by 39, and the dividing line counts as part of it.
TEST(ScreenFill, PixelsAlreadyInTheFillColourAreCrossed) {
  Screen screen;
  screen.drawLine(10, 10, 50, 50, 2, LineKind::Box);
  screen.drawLine(30, 11, 30, 49, 4);  // splits the inside, but is not the border
  screen.floodFill(15, 15, 4, 2);
  EXPECT_EQ(screen.pixelAt(40, 40), 4);
  EXPECT_EQ(pixelsOfColour(screen, 4).size(), 39u * 39);
  EXPECT_EQ(screen.pixelAt(5, 5), 0);
}

// With no border in the way the fill stops at the screen's edges. A start off the screen does
// nothing and raises no error.
TEST(ScreenFill, AnEmptyScreenFillsToTheEdges) {
  Screen screen;
  screen.floodFill(320, 240, 9);
  EXPECT_EQ(pixelsOfColour(screen, 9).size(), 640u * 480);
  screen.floodFill(-1, 0, 3);
  EXPECT_TRUE(pixelsOfColour(screen, 3).empty());
}

// From -2 to 1 with both ends included makes 4 by 4. Pixels are stored row by row, so screen (0,
// 0) is at row 2, column 2 of the block, index 10. Places off the screen are stored as 0, not the
// -1 that pixelAt gives.
TEST(ScreenImages, GrabIncludesBothCornersAndReadsOffScreenAsZero) {
  Screen screen;
  screen.plot(0, 0, 7);
  screen.plot(1, 1, 8);
  const ImageBlock block = screen.grabImage(-2, -2, 1, 1);
  EXPECT_EQ(block.width, 4);
  EXPECT_EQ(block.height, 4);
  EXPECT_EQ(block.pixels[2 * 4 + 2], 7);
  EXPECT_EQ(block.pixels[3 * 4 + 3], 8);
  EXPECT_EQ(block.pixels[0], 0);
}

// The block lands partly on the area it was taken from. The second put still undoes the first,
// because the block keeps the pixels as they were when grabbed.
TEST(ScreenImages, ExclusiveOrTwiceRestoresTheScreen) {
  Screen screen;
  screen.setColor(13);
  screen.printText("ZEVA", AfterText::StayOnRow);
  screen.drawCircle(20, 8, 9, 2);
  const auto before = screen.pixels();
  const ImageBlock block = screen.grabImage(0, 0, 40, 20);
  screen.putImage(10, 5, block, PutMode::ExclusiveOr);
  // Without this check, a put that did nothing would pass as well.
  EXPECT_NE(screen.pixels(), before);
  screen.putImage(10, 5, block, PutMode::ExclusiveOr);
  EXPECT_EQ(screen.pixels(), before);
}

// Colours combine by bits: 6 xor 1 is 7 on the letters, 0 xor 1 is 1 around them.
TEST(ScreenImages, BlueOverBrownTextTurnsItLightGreyOnBlue) {
  Screen screen;
  screen.drawLine(0, 400, 39, 415, 1, LineKind::FilledBox);
  const ImageBlock blue = screen.grabImage(0, 400, 39, 415);
  screen.setColor(6);
  screen.printText("HELLO", AfterText::StayOnRow);
  const auto brown = pixelsOfColour(screen, 6);
  screen.putImage(0, 0, blue, PutMode::ExclusiveOr);
  EXPECT_EQ(pixelsOfColour(screen, 7), brown);
  // The five letters cover 40 by 16 pixels, the size of the block. Colour 1 is then the 640 pixels
  // of the box still standing at row 400 plus the 640 of the text, less the letters' own.
  EXPECT_EQ(pixelsOfColour(screen, 1).size(), 40u * 16 * 2 - brown.size());
}

TEST(ScreenImages, ReplaceIsClippedAtTheEdges) {
  Screen screen;
  ImageBlock block{4, 4, std::vector<std::uint8_t>(16, 10)};
  screen.putImage(638, 478, block, PutMode::Replace);
  screen.putImage(-3, -3, block, PutMode::Replace);
  // At (638, 478) a corner of 2 by 2 shows; at (-3, -3) just the block's last pixel does, at (0,
  // 0).
  EXPECT_EQ(pixelsOfColour(screen, 10).size(), 2u * 2 + 1u);
}

// Arguments are checked after rounding and before anything is drawn. A new screen starts at
// revision 0 and must still be there after the throw.
TEST(ScreenErrors, IllegalArgumentsRaise) {
  const std::function<void(Screen&)> calls[] = {
      [](Screen& s) { s.setColor(16); },
      [](Screen& s) { s.setColor(-1); },
      [](Screen& s) { s.setColor(15.5f); },  // rounds to 16
      [](Screen& s) { s.locate(0, 1); },
      [](Screen& s) { s.locate(31, 1); },
      [](Screen& s) { s.locate(1, 81); },
      [](Screen& s) { s.locate(1, 0.4f); },
      [](Screen& s) { s.plot(0, 0, 16); },
      [](Screen& s) { s.drawLine(0, 0, 5, 5, -1); },
      [](Screen& s) { s.drawCircle(50, 50, 5, 20); },
      [](Screen& s) { s.floodFill(5, 5, 16); },
      [](Screen& s) { s.floodFill(5, 5, 1, 17); },
      [](Screen& s) {
        // The bad entry comes after seven good ones, so the whole row has to be checked before its
        // first pixel is written.
        s.plotRow(5, 5, std::vector<std::int8_t>{1, 2, 3, 4, 5, 6, 7, -2, 1});
      },
      [](Screen& s) {
        s.plotRow(5, 5, std::vector<std::int8_t>{1, 2, 16});
      },
  };
  for (const auto& call : calls) {
    Screen screen;
    EXPECT_THROW(call(screen), IllegalFunctionCall);
    EXPECT_EQ(screen.revision(), 0u);
  }
  Screen screen;
  // The largest values allowed: 15.4 rounds to 15, and row 30, column 80 is the last cell.
  EXPECT_NO_THROW(screen.setColor(15.4f));
  EXPECT_NO_THROW(screen.locate(30, 80));
}

}  // namespace
}  // namespace zeva
