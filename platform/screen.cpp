/*
 * Draws text, points, lines, ellipses, fills and image blocks into one in-memory array of colour
 * numbers. Real coordinates go through roundToWhole and colours through checkedColour, which
 * throws before anything is drawn; what falls outside the screen is skipped. Most drawing ends in
 * setPixel, which raises revision_ only when a pixel really changes, while clearScreen and
 * fillRegion write the array themselves and keep the same count. SdlBackend compares that count
 * with the one it last uploaded, so a write that bypasses it may never reach the window.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/font.h"
#include "platform/rounding.h"

namespace zeva {
namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;
// Ellipses wider than this could not be walked in reasonable time; none reaches the screen
// in a useful way, so they are left out.
constexpr double kLargestRadius = 1e6;
// Larger grabs could only be made of off-screen zeros.
constexpr long long kLargestBlock = 1LL << 24;

// Rounds first, then checks: 15.4 passes as 15, while 15.5 goes to the even neighbour 16 and
// throws. Not-a-number is pinned to a large negative value by roundToWhole, so it throws too.
int checkedColour(double colour) {
  const int whole = roundToWhole(colour);
  if (whole < 0 || whole > 15) throw IllegalFunctionCall();
  return whole;
}

bool onScreen(long long x, long long y) {
  return x >= 0 && x < Screen::kWidth && y >= 0 && y < Screen::kHeight;
}

// Plain division cuts towards zero, which would bend falling lines. For a line from (0,1) to
// (4,0), the last step gives -4 / 8: cut it is 0 and the line would stay in row 1, floored it is
// -1 and the line ends in row 0.
long long floorDivide(long long numerator, long long denominator) {
  long long quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return quotient;
}

struct Offset {
  int x;
  int y;  // upwards, as in the angle convention
};

// One quarter of the ellipse outline, from the top (0, ry) to the right end (rx, 0), each
// pixel an 8-neighbour of the one before and the closest of the three candidates to the
// true curve. Mirrored four ways this gives a closed ring without gaps.
std::vector<Offset> quarterOutline(double rx, double ry) {
  const int endX = roundToWhole(rx);
  const int topY = roundToWhole(ry);
  const double rx2 = rx * rx;
  const double ry2 = ry * ry;
  // Estimates the squared distance to the curve: the ellipse equation's value squared over its
  // gradient squared. A zero gradient gives no estimate, so that candidate counts as infinitely
  // far.
  auto distanceSquared = [&](int x, int y) {
    const double value = x * x * ry2 + y * y * rx2 - rx2 * ry2;
    const double gx = 2.0 * x * ry2;
    const double gy = 2.0 * y * rx2;
    const double gradient = gx * gx + gy * gy;
    return gradient > 0 ? value * value / gradient : HUGE_VAL;
  };
  std::vector<Offset> points{{0, topY}};
  int x = 0;
  int y = topY;
  // Each pass raises x, lowers y or does both, and once one end is reached only the other
  // coordinate moves, so the walk ends exactly at (endX, 0). With both radii 2 it gives (0,2),
  // (1,2), (2,1), (2,0).
  while (x < endX || y > 0) {
    if (x == endX) {
      --y;
    } else if (y == 0) {
      ++x;
    } else {
      const Offset candidates[] = {{x + 1, y - 1}, {x + 1, y}, {x, y - 1}};
      Offset best = candidates[0];
      double bestDistance = distanceSquared(best.x, best.y);
      for (const Offset& candidate : candidates) {
        const double distance = distanceSquared(candidate.x, candidate.y);
        if (distance < bestDistance) {
          best = candidate;
          bestDistance = distance;
        }
      }
      x = best.x;
      y = best.y;
    }
    points.push_back({x, y});
  }
  return points;
}

// Angles come as floats, and 2π in single precision lies just above the true 2π: up to
// that value an angle still lies within the first turn.
double normalisedAngle(double angle) {
  constexpr double kFullTurnAsFloat = 2 * std::numbers::pi_v<float>;
  angle = std::fabs(angle);
  // Reducing a single-precision full turn would leave almost 0 and shrink an arc from 0 to 2π to a
  // dot; keeping it lets drawCircle see a whole turn.
  return angle > kFullTurnAsFloat ? std::fmod(angle, kFullTurn) : angle;
}

}  // namespace

Screen::Screen() = default;

// Clips for its callers but does not check the colour, which must already be 0 to 15. Repainting a
// pixel in its own colour leaves revision_ alone, so it causes no new upload.
void Screen::setPixel(int x, int y, int colour) {
  if (!onScreen(x, y)) return;
  std::uint8_t& pixel = pixels_[static_cast<std::size_t>(y) * kWidth + x];
  if (pixel == colour) return;
  pixel = static_cast<std::uint8_t>(colour);
  ++revision_;
}

void Screen::openScreen() { clearScreen(); }

// Also puts the text cursor back at the top left; the foreground colour and the pen stay as they
// were.
void Screen::clearScreen() {
  for (std::uint8_t& pixel : pixels_) {
    if (pixel != 0) {
      pixel = 0;
      ++revision_;
    }
  }
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void Screen::setColor(float colour) { foreground_ = checkedColour(colour); }

void Screen::locate(float row, float column) {
  const int wholeRow = roundToWhole(row);
  const int wholeColumn = roundToWhole(column);
  // Both values are checked before either is stored, so a throw leaves the cursor where it was.
  if (wholeRow < 1 || wholeRow > kRows || wholeColumn < 1 || wholeColumn > kColumns) {
    throw IllegalFunctionCall();
  }
  cursorRow_ = wholeRow;
  cursorColumn_ = wholeColumn;
}

// The whole cell is painted, so text stands on black whatever was behind it.
void Screen::drawCharacter(unsigned char character) {
  // After the last column the cursor stands at kColumns + 1, and further characters are dropped
  // rather than wrapped until a line break or locate moves it.
  if (cursorColumn_ > kColumns) return;
  const int left = (cursorColumn_ - 1) * kCellWidth;
  const int top = (cursorRow_ - 1) * kCellHeight;
  for (int row = 0; row < kCellHeight; ++row) {
    const unsigned bits = kFontGlyphs[character][row];
    for (int column = 0; column < kCellWidth; ++column) {
      // Bit 7 of a glyph row is its leftmost pixel.
      const bool lit = (bits & (0x80u >> column)) != 0;
      setPixel(left + column, top + row, lit ? foreground_ : 0);
    }
  }
  ++cursorColumn_;
}

void Screen::printText(std::string_view text, bool lineBreak) {
  for (const char character : text) drawCharacter(static_cast<unsigned char>(character));
  if (lineBreak) {
    cursorColumn_ = 1;
    // There is no scrolling: a line break on the last row returns to column 1 of that same row,
    // and the next text paints over it.
    cursorRow_ = std::min(cursorRow_ + 1, kRows);
  }
}

void Screen::printNumber(float value, bool lineBreak) {
  // The trailing space is painted as a cell of its own, so it replaces whatever stood right after
  // the number.
  printText(numberText(value) + " ", lineBreak);
}

void Screen::plot(float x, float y) { plot(x, y, static_cast<float>(foreground_)); }

void Screen::plot(float x, float y, float colour) {
  const int wholeColour = checkedColour(colour);
  const int wholeX = roundToWhole(x);
  const int wholeY = roundToWhole(y);
  setPixel(wholeX, wholeY, wholeColour);
  // The pen takes the rounded position even when it is off the screen and setPixel drew nothing.
  pen_.x = wholeX;
  pen_.y = wholeY;
  pen_.fractionX = 128;
  pen_.fractionY = 128;
  pen_.colour = wholeColour;
}

// Walks the longer axis one pixel at a time, always from its lower end, and rounds the
// other axis to the nearest pixel: the same pixels whichever end is given first. Only
// the part of the longer axis that lies on the screen is walked.
void Screen::line(int x1, int y1, int x2, int y2, int colour) {
  // With ends pinned at ±1e9 by roundToWhole, 2 * step * rise below can reach about 4e18, which
  // needs 64 bits.
  long long majorFrom = x1, majorTo = x2, minorFrom = y1, minorTo = y2;
  long long majorLimit = kWidth - 1;
  const bool steep =
      std::llabs(static_cast<long long>(y2) - y1) > std::llabs(static_cast<long long>(x2) - x1);
  if (steep) {
    std::swap(majorFrom, minorFrom);
    std::swap(majorTo, minorTo);
    majorLimit = kHeight - 1;
  }
  if (majorFrom > majorTo) {
    std::swap(majorFrom, majorTo);
    std::swap(minorFrom, minorTo);
  }
  const long long length = majorTo - majorFrom;
  const long long rise = minorTo - minorFrom;
  const long long first = std::max(majorFrom, 0LL);
  const long long last = std::min(majorTo, majorLimit);
  for (long long major = first; major <= last; ++major) {
    // Counted from the true end, not from the clipped start, so clipping does not shift the line.
    const long long step = major - majorFrom;
    // Floor of step * rise / length + 1/2, in whole numbers. From (0,0) to (4,1) the rows are 0,
    // 0, 1, 1, 1: step 2 gives (4 + 4) / 8 = 1. A single point has length 0 and must not reach the
    // division.
    const long long minor =
        length == 0 ? minorFrom : minorFrom + floorDivide(2 * step * rise + length, 2 * length);
    const long long x = steep ? minor : major;
    const long long y = steep ? major : minor;
    if (onScreen(x, y)) setPixel(static_cast<int>(x), static_cast<int>(y), colour);
  }
}

void Screen::drawLine(float x1, float y1, float x2, float y2, float colour, LineKind kind) {
  const int wholeColour = checkedColour(colour);
  const int left = roundToWhole(x1);
  const int top = roundToWhole(y1);
  const int right = roundToWhole(x2);
  const int bottom = roundToWhole(y2);
  // Only the pen's colour follows the line; its position is left alone.
  pen_.colour = wholeColour;
  switch (kind) {
    case LineKind::Line:
      line(left, top, right, bottom, wholeColour);
      break;
    case LineKind::Box:
      line(left, top, right, top, wholeColour);
      line(right, top, right, bottom, wholeColour);
      line(right, bottom, left, bottom, wholeColour);
      line(left, bottom, left, top, wholeColour);
      break;
    case LineKind::FilledBox: {
      // Clipping before the loops bounds the work to one screen however large the box is. A box
      // wholly outside, say x from 700 to 800, gets fromX 700 and toX 639, so nothing runs.
      const int fromX = std::max(std::min(left, right), 0);
      const int toX = std::min(std::max(left, right), kWidth - 1);
      const int fromY = std::max(std::min(top, bottom), 0);
      const int toY = std::min(std::max(top, bottom), kHeight - 1);
      for (int y = fromY; y <= toY; ++y) {
        for (int x = fromX; x <= toX; ++x) setPixel(x, y, wholeColour);
      }
      break;
    }
  }
}

void Screen::drawCircle(float centreX, float centreY, float radius, float colour,
                        std::optional<float> startAngle, std::optional<float> endAngle,
                        std::optional<float> aspect) {
  const int wholeColour = checkedColour(colour);
  const int cx = roundToWhole(centreX);
  const int cy = roundToWhole(centreY);
  const double r = std::fabs(static_cast<double>(radius));
  const double a = aspect ? std::fabs(static_cast<double>(*aspect)) : 1.0;
  // The radius is the longer half axis: radius 100 gives 100 by 50 for aspect 0.5 and 50 by 100
  // for aspect 2.
  const double rx = a <= 1 ? r : r / a;
  const double ry = a <= 1 ? r * a : r;
  // Written as a negated test so that not-a-number radii are left out as well.
  if (!(rx < kLargestRadius && ry < kLargestRadius)) return;

  const std::vector<Offset> quarter = quarterOutline(rx, ry);
  const Offset mirrors[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

  if (!startAngle && !endAngle) {
    for (const Offset& point : quarter) {
      for (const Offset& mirror : mirrors) {
        // The outline's y points up while screen rows count down, hence the minus. Points on the
        // axes are set twice, which setPixel does not count again.
        setPixel(cx + mirror.x * point.x, cy - mirror.y * point.y, wholeColour);
      }
    }
    return;
  }

  const double start = normalisedAngle(startAngle.value_or(0.0f));
  const double end = normalisedAngle(endAngle ? static_cast<double>(*endAngle) : kFullTurn);
  // The arc runs counter-clockwise from start to end, across angle 0 if need be: from 3π/2 to π/2
  // the span is π, the right half.
  const double span = end >= start ? end - start : end - start + kFullTurn;
  // Half a pixel of slack at each end, so that the arc reaches the pixels at its ends.
  const double slack = 0.5 / std::max({rx, ry, 1.0});
  const bool whole = span + 2 * slack >= kFullTurn;
  // The angle of a point is its parameter on the ellipse; a flat ellipse still needs one.
  const double scaleX = std::max(rx, 1e-6);
  const double scaleY = std::max(ry, 1e-6);
  for (const Offset& point : quarter) {
    for (const Offset& mirror : mirrors) {
      const int x = mirror.x * point.x;
      const int y = mirror.y * point.y;
      bool inArc = whole;
      if (!inArc) {
        // Equals atan2(y / ry, x / rx) without dividing. With rx 100 and ry 50, the point (71, 35)
        // gives 3500 against 3550, about 45 degrees, though it is seen at about 26.
        const double angle = std::atan2(y * scaleX, x * scaleY);
        // Measured from half a pixel before the start; fmod keeps the sign, so a negative result
        // is moved up one turn before the comparison.
        double fromStart = std::fmod(angle - start + slack, kFullTurn);
        if (fromStart < 0) fromStart += kFullTurn;
        inArc = fromStart <= span + 2 * slack;
      }
      if (inArc) setPixel(cx + x, cy - y, wholeColour);
    }
  }
  // The two end pixels are computed from the curve and set directly, whether or not the outline
  // walk reached them.
  for (const double angle : {start, end}) {
    setPixel(cx + roundToWhole(rx * std::cos(angle)), cy - roundToWhole(ry * std::sin(angle)),
             wholeColour);
  }
}

// Scanline fill. With a border colour other than the fill colour, a visited map lets the
// fill cross pixels that already have the fill colour without coming back to them.
void Screen::fillRegion(int x, int y, int fillColour, int borderColour) {
  if (!onScreen(x, y)) return;
  std::uint8_t* const pixels = pixels_.data();
  const auto border = static_cast<std::uint8_t>(borderColour);
  const auto fill = static_cast<std::uint8_t>(fillColour);
  // A fill that starts on the border colour does nothing.
  if (pixels[static_cast<std::size_t>(y) * kWidth + x] == border) return;
  // When fill and border are the same colour, each painted pixel becomes border and closes itself,
  // so no map is needed.
  std::vector<std::uint8_t> visitedMap(fill == border ? 0 : pixels_.size(), 0);
  std::uint8_t* const visited = visitedMap.empty() ? nullptr : visitedMap.data();
  auto open = [=](std::size_t i) { return pixels[i] != border && (!visited || !visited[i]); };
  std::uint64_t changed = 0;
  std::vector<std::pair<int, int>> seeds{{x, y}};
  while (!seeds.empty()) {
    const auto [seedX, seedY] = seeds.back();
    seeds.pop_back();
    const std::size_t rowStart = static_cast<std::size_t>(seedY) * kWidth;
    // An earlier span may have covered this seed after it was pushed.
    if (!open(rowStart + seedX)) continue;
    int left = seedX;
    while (left > 0 && open(rowStart + left - 1)) --left;
    int right = seedX;
    while (right < kWidth - 1 && open(rowStart + right + 1)) ++right;
    std::uint8_t* const span = pixels + rowStart + left;
    const std::size_t length = static_cast<std::size_t>(right - left + 1);
    // Must be counted before the span is painted; afterwards every pixel would already have the
    // fill colour.
    changed += length - static_cast<std::size_t>(std::count(span, span + length, fill));
    std::fill(span, span + length, fill);
    if (visited) std::fill(visited + rowStart + left, visited + rowStart + right + 1, 1);
    // Only the rows directly above and below are seeded, so the fill does not slip through a
    // border whose pixels touch diagonally.
    for (const int nextY : {seedY - 1, seedY + 1}) {
      if (nextY < 0 || nextY >= kHeight) continue;
      const std::size_t nextRow = static_cast<std::size_t>(nextY) * kWidth;
      // One seed for each open run along the span.
      for (int px = left; px <= right; ++px) {
        if (!open(nextRow + px)) continue;
        seeds.emplace_back(px, nextY);
        while (px < right && open(nextRow + px + 1)) ++px;
      }
    }
  }
  revision_ += changed;
}

void Screen::floodFill(float x, float y, float fillColour, std::optional<float> borderColour) {
  const int fill = checkedColour(fillColour);
  // Without a border colour the fill spreads over every other colour until it meets its own.
  const int border = borderColour ? checkedColour(*borderColour) : fill;
  fillRegion(roundToWhole(x), roundToWhole(y), fill, border);
}

int Screen::pixelAt(float x, float y) const {
  const int wholeX = roundToWhole(x);
  const int wholeY = roundToWhole(y);
  // -1 cannot be mistaken for a colour, as black is 0.
  if (!onScreen(wholeX, wholeY)) return -1;
  return pixels_[static_cast<std::size_t>(wholeY) * kWidth + wholeX];
}

ImageBlock Screen::grabImage(float x1, float y1, float x2, float y2) const {
  const int ax = roundToWhole(x1), ay = roundToWhole(y1);
  const int bx = roundToWhole(x2), by = roundToWhole(y2);
  const int left = std::min(ax, bx), top = std::min(ay, by);
  // Both corners belong to the block, in whichever order they come, so equal corners give one
  // pixel.
  const long long width = static_cast<long long>(std::max(ax, bx)) - left + 1;
  const long long height = static_cast<long long>(std::max(ay, by)) - top + 1;
  if (width * height > kLargestBlock) throw IllegalFunctionCall();
  ImageBlock block;
  block.width = static_cast<int>(width);
  block.height = static_cast<int>(height);
  // Starts as zeros, and the parts of the block that lie off the screen stay that way.
  block.pixels.assign(static_cast<std::size_t>(width * height), 0);
  for (int row = 0; row < block.height; ++row) {
    for (int column = 0; column < block.width; ++column) {
      const long long x = static_cast<long long>(left) + column;
      const long long y = static_cast<long long>(top) + row;
      if (onScreen(x, y)) {
        block.pixels[static_cast<std::size_t>(row) * block.width + column] =
            pixels_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
      }
    }
  }
  return block;
}

void Screen::putImage(float x, float y, const ImageBlock& block, PutMode mode) {
  // The loops index pixels by width and height, so a block whose size disagrees would be read out
  // of bounds. An empty block passes and draws nothing.
  if (block.width < 0 || block.height < 0 ||
      block.pixels.size() != static_cast<std::size_t>(block.width) * block.height) {
    throw IllegalFunctionCall();
  }
  const long long left = roundToWhole(x);
  const long long top = roundToWhole(y);
  for (int row = 0; row < block.height; ++row) {
    for (int column = 0; column < block.width; ++column) {
      const long long px = left + column;
      const long long py = top + row;
      if (!onScreen(px, py)) continue;
      const int colour = block.pixels[static_cast<std::size_t>(row) * block.width + column] & 15;
      const int old = pixels_[static_cast<std::size_t>(py) * kWidth + static_cast<std::size_t>(px)];
      // Outside Replace the colours are combined by exclusive or, so putting the same block twice
      // in one place restores the picture: 5 ^ 3 = 6, then 6 ^ 3 = 5. Colour 0 leaves the
      // background there, but paints black under Replace.
      setPixel(static_cast<int>(px), static_cast<int>(py),
               mode == PutMode::Replace ? colour : (old ^ colour));
    }
  }
}

}  // namespace zeva
