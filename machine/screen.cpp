#include "machine/screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "machine/errors.h"
#include "machine/font.h"
#include "machine/rounding.h"

namespace zeva {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Ellipses wider than this could not be walked in reasonable time; none reaches the screen
// in a useful way, so they are left out.
constexpr double kLargestRadius = 1e6;
// The outlines of smaller ellipses are kept to be drawn again.
constexpr double kLargestKeptRadius = 1024;
// Larger grabs could only be made of off-screen zeros.
constexpr long long kLargestBlock = 1LL << 24;

int checkedColour(double colour) {
  const int whole = roundToWhole(colour);
  if (whole < 0 || whole > 15) throw IllegalFunctionCall();
  return whole;
}

bool onScreen(long long x, long long y) {
  return x >= 0 && x < Screen::kWidth && y >= 0 && y < Screen::kHeight;
}

long long floorDivide(long long numerator, long long denominator) {
  long long quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
  return quotient;
}

// Angles come as floats, and 2π in single precision lies just above the true 2π: up to
// that value an angle still lies within the first turn.
double normalisedAngle(double angle) {
  constexpr double kTwoPiAsFloat = 2 * std::numbers::pi_v<float>;
  angle = std::fabs(angle);
  return angle > kTwoPiAsFloat ? std::fmod(angle, kTwoPi) : angle;
}

// Rows of pixels are searched sixteen bytes at a time where the processor compares that
// many at once, and eight bytes at a time in a word otherwise.
constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

std::uint64_t loadWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

void storeWord(std::uint8_t* bytes, std::uint64_t word) { std::memcpy(bytes, &word, sizeof word); }

// The high bit of each byte of the word that equals the pattern's byte, nothing else.
std::uint64_t equalBytes(std::uint64_t word, std::uint64_t pattern) {
  const std::uint64_t difference = word ^ pattern;
  return ~(((difference & ~kHighBits) + ~kHighBits) | difference | ~kHighBits);
}

// Where in the word's bytes, counted in memory order, the first and the last marked byte lie.
int firstMarkedByte(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) return std::countr_zero(marks) / 8;
  return std::countl_zero(marks) / 8;
}

int lastMarkedByte(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) return 7 - std::countl_zero(marks) / 8;
  return 7 - std::countr_zero(marks) / 8;
}

// The first index in [from, to) whose byte is (kEqual) or is not (!kEqual) the value; to
// when there is none.
template <bool kEqual>
int findForward(const std::uint8_t* bytes, int from, int to, std::uint8_t value) {
  int i = from;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  for (; i + 16 <= to; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if constexpr (!kEqual) marks ^= 0xFFFF;
    if (marks != 0) return i + std::countr_zero(marks);
  }
#endif
  const std::uint64_t pattern = kEveryByte * value;
  for (; i + 8 <= to; i += 8) {
    std::uint64_t marks = equalBytes(loadWord(bytes + i), pattern);
    if constexpr (!kEqual) marks ^= kHighBits;
    if (marks != 0) return i + firstMarkedByte(marks);
  }
  for (; i < to; ++i) {
    if ((bytes[i] == value) == kEqual) return i;
  }
  return to;
}

// The last index in [from, to) whose byte is the value; from - 1 when there is none.
int findBackward(const std::uint8_t* bytes, int from, int to, std::uint8_t value) {
  int i = to;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  for (; i - 16 >= from; i -= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i - 16));
    const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if (marks != 0) return i - 16 + 31 - std::countl_zero(marks);
  }
#endif
  const std::uint64_t pattern = kEveryByte * value;
  for (; i - 8 >= from; i -= 8) {
    const std::uint64_t marks = equalBytes(loadWord(bytes + i - 8), pattern);
    if (marks != 0) return i - 8 + lastMarkedByte(marks);
  }
  for (; i > from; --i) {
    if (bytes[i - 1] == value) return i - 1;
  }
  return from - 1;
}

// Paints a run of pixels; true when one of them had another colour. Only the part from
// the first such pixel on is written.
bool paintRun(std::uint8_t* run, int length, std::uint8_t colour) {
  // The short runs of jets, panels and drawing strings are painted a byte at a time.
  if (length < 16) {
    std::uint8_t differs = 0;
    for (int i = 0; i < length; ++i) {
      differs |= static_cast<std::uint8_t>(run[i] ^ colour);
      run[i] = colour;
    }
    return differs != 0;
  }
  const int first = findForward<false>(run, 0, length, colour);
  if (first == length) return false;
  std::memset(run + first, colour, static_cast<std::size_t>(length - first));
  return true;
}

// 1 where the row has the value, 0 elsewhere.
void markEqual(const std::uint8_t* row, std::uint8_t* marks, int length, std::uint8_t value) {
  const std::uint64_t pattern = kEveryByte * value;
  int i = 0;
  for (; i + 8 <= length; i += 8) storeWord(marks + i, equalBytes(loadWord(row + i), pattern) >> 7);
  for (; i < length; ++i) marks[i] = row[i] == value ? 1 : 0;
}

// A glyph row's eight pixels as bytes in memory order, 0xFF where the font byte has a bit.
constexpr std::array<std::uint64_t, 256> kGlyphRowMasks = [] {
  std::array<std::uint64_t, 256> masks{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    std::uint64_t mask = 0;
    for (unsigned column = 0; column < 8; ++column) {
      // The column-th byte in memory order.
      const unsigned shift =
          std::endian::native == std::endian::little ? 8 * column : 56 - 8 * column;
      if ((bits & (0x80u >> column)) != 0) mask |= std::uint64_t{0xFF} << shift;
    }
    masks[bits] = mask;
  }
  return masks;
}();

}  // namespace

Screen::Screen() = default;

bool Screen::writePixel(int x, int y, int colour) {
  if (!onScreen(x, y)) return false;
  std::uint8_t& pixel = pixels_[static_cast<std::size_t>(y) * kWidth + x];
  if (pixel == colour) return false;
  pixel = static_cast<std::uint8_t>(colour);
  return true;
}

void Screen::countChange(bool changed) {
  if (changed) ++revision_;
}

void Screen::openScreen() { clearScreen(); }

void Screen::clearScreen() {
  countChange(paintRun(pixels_.data(), static_cast<int>(pixels_.size()), 0));
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void Screen::setColor(float colour) { foreground_ = checkedColour(colour); }

void Screen::locate(float row, float column) {
  const int wholeRow = roundToWhole(row);
  const int wholeColumn = roundToWhole(column);
  if (wholeRow < 1 || wholeRow > kRows || wholeColumn < 1 || wholeColumn > kColumns) {
    throw IllegalFunctionCall();
  }
  cursorRow_ = wholeRow;
  cursorColumn_ = wholeColumn;
}

// The whole cell is painted, so text stands on black whatever was behind it. A cell
// always lies wholly on the screen, and each of its rows is eight bytes.
bool Screen::drawCharacter(unsigned char character) {
  if (cursorColumn_ > kColumns) return false;
  const std::size_t left = static_cast<std::size_t>(cursorColumn_ - 1) * kCellWidth;
  const std::size_t top = static_cast<std::size_t>(cursorRow_ - 1) * kCellHeight;
  const std::uint64_t ink = kEveryByte * static_cast<std::uint8_t>(foreground_);
  bool changed = false;
  std::uint8_t* cell = pixels_.data() + top * kWidth + left;
  for (int row = 0; row < kCellHeight; ++row, cell += kWidth) {
    const std::uint64_t glyphRow = kGlyphRowMasks[kFontGlyphs[character][row]] & ink;
    if (loadWord(cell) != glyphRow) {
      storeWord(cell, glyphRow);
      changed = true;
    }
  }
  ++cursorColumn_;
  return changed;
}

void Screen::printText(std::string_view text, AfterText after) {
  bool changed = false;
  for (const char character : text) {
    changed |= drawCharacter(static_cast<unsigned char>(character));
  }
  countChange(changed);
  if (after == AfterText::NextRow) {
    cursorColumn_ = 1;
    cursorRow_ = std::min(cursorRow_ + 1, kRows);
  }
}

void Screen::printNumber(float value, AfterText after) {
  printText(numberText(value) + " ", after);
}

void Screen::plot(float x, float y) { plot(x, y, static_cast<float>(foreground_)); }

void Screen::plot(float x, float y, float colour) {
  const int wholeColour = checkedColour(colour);
  const int wholeX = roundToWhole(x);
  const int wholeY = roundToWhole(y);
  countChange(writePixel(wholeX, wholeY, wholeColour));
  pen_.x = wholeX;
  pen_.y = wholeY;
  pen_.fractionX = 128;
  pen_.fractionY = 128;
  pen_.colour = wholeColour;
}

void Screen::plotRow(float x, float y, std::span<const std::int8_t> colours) {
  const auto* entries = reinterpret_cast<const std::uint8_t*>(colours.data());
  const auto count = static_cast<long long>(colours.size());
  // Eight entries at a time: a byte that keeps its pixel is all ones, a colour has no high
  // bits; the marks of keeping bytes widen to whole bytes of ones.
  constexpr std::uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  const std::uint64_t keepPattern = kEveryByte * static_cast<std::uint8_t>(kKeepPixel);
  const auto keepingBytes = [&](std::uint64_t word) {
    return (equalBytes(word, keepPattern) >> 7) * 0xFF;
  };
  long long i = 0;
  std::uint64_t badBits = 0;
  for (; i + 8 <= count; i += 8) {
    const std::uint64_t word = loadWord(entries + i);
    badBits |= word & kHighNibbles & ~keepingBytes(word);
  }
  for (; i < count; ++i) {
    if (entries[i] != static_cast<std::uint8_t>(kKeepPixel)) badBits |= entries[i] & 0xF0;
  }
  if (badBits != 0) throw IllegalFunctionCall();

  long long last = count;
  while (last > 0 && colours[static_cast<std::size_t>(last - 1)] == kKeepPixel) --last;
  if (last == 0) return;
  const long long wholeX = roundToWhole(x);
  const int wholeY = roundToWhole(y);
  std::uint64_t differs = 0;
  if (wholeY >= 0 && wholeY < kHeight) {
    long long from = std::max(0LL, -wholeX);
    const long long to = std::min(last, kWidth - wholeX);
    std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(wholeY) * kWidth;
    for (; from + 8 <= to; from += 8) {
      std::uint8_t* pixels = row + (wholeX + from);
      const std::uint64_t old = loadWord(pixels);
      const std::uint64_t word = loadWord(entries + from);
      const std::uint64_t keep = keepingBytes(word);
      const std::uint64_t next = (old & keep) | (word & ~keep);
      differs |= next ^ old;
      storeWord(pixels, next);
    }
    for (; from < to; ++from) {
      const std::uint8_t entry = entries[from];
      if (entry == static_cast<std::uint8_t>(kKeepPixel)) continue;
      std::uint8_t& pixel = row[wholeX + from];
      differs |= pixel ^ entry;
      pixel = entry;
    }
  }
  countChange(differs != 0);
  pen_.x = static_cast<int>(wholeX + last - 1);
  pen_.y = wholeY;
  pen_.fractionX = 128;
  pen_.fractionY = 128;
  pen_.colour = colours[static_cast<std::size_t>(last - 1)];
}

namespace {

// A line along its longer axis (the major one), from its lower end.
struct AxisLine {
  bool steep;  // y is the major axis
  long long majorFrom, majorTo, minorFrom, minorTo;

  long long length() const { return majorTo - majorFrom; }
  long long rise() const { return minorTo - minorFrom; }
  // The way the minor axis goes along the line.
  int direction() const { return rise() < 0 ? -1 : 1; }
  long long majorLimit() const { return steep ? Screen::kHeight - 1 : Screen::kWidth - 1; }
  long long minorLimit() const { return steep ? Screen::kWidth - 1 : Screen::kHeight - 1; }
  // The minor axis at a major position, rounded to the nearest pixel.
  long long minorAt(long long major) const {
    return minorFrom + floorDivide(2 * (major - majorFrom) * rise() + length(), 2 * length());
  }
};

AxisLine alongLongerAxis(int x1, int y1, int x2, int y2) {
  const bool steep =
      std::llabs(static_cast<long long>(y2) - y1) > std::llabs(static_cast<long long>(x2) - x1);
  AxisLine line = steep ? AxisLine{true, y1, y2, x1, x2} : AxisLine{false, x1, x2, y1, y2};
  if (line.majorFrom > line.majorTo) {
    std::swap(line.majorFrom, line.majorTo);
    std::swap(line.minorFrom, line.minorTo);
  }
  return line;
}

// The rounding of the minor axis along the major one, from a major position on: a
// quotient past the line's start and a remainder, which each major step moves on.
class MinorStep {
 public:
  MinorStep(const AxisLine& line, long long major)
      : increment_(2 * line.rise()), denominator_(2 * line.length()) {
    const long long numerator = 2 * (major - line.majorFrom) * line.rise() + line.length();
    // A line that starts on the screen starts at quotient 0 and half the denominator.
    startQuotient_ = major == line.majorFrom ? 0 : floorDivide(numerator, denominator_);
    remainder_ = numerator - startQuotient_ * denominator_;
  }

  long long startQuotient() const { return startQuotient_; }

  // The next major step: `moveOn` where the minor axis moves one pixel on, toward the
  // line's end.
  template <typename MoveOn>
  void next(MoveOn moveOn) {
    remainder_ += increment_;
    if (remainder_ >= denominator_) {
      remainder_ -= denominator_;
      moveOn();
    } else if (remainder_ < 0) {
      remainder_ += denominator_;
      moveOn();
    }
  }

 private:
  long long increment_, denominator_, startQuotient_ = 0, remainder_ = 0;
};

bool walkOnScreen(std::uint8_t* pixels, const AxisLine& along, long long first, long long last,
                  MinorStep step, std::uint8_t value) {
  const std::ptrdiff_t majorStride = along.steep ? Screen::kWidth : 1;
  const std::ptrdiff_t minorStride = (along.steep ? 1 : Screen::kWidth) * along.direction();
  const long long firstMinor = along.minorFrom + step.startQuotient();
  std::uint8_t* at = pixels + (along.steep ? first * Screen::kWidth + firstMinor
                                           : firstMinor * Screen::kWidth + first);
  bool changed = false;
  for (long long count = last - first + 1; count > 0; --count, at += majorStride) {
    changed |= *at != value;
    *at = value;
    step.next([&] { at += minorStride; });
  }
  return changed;
}

bool walkClipped(std::uint8_t* pixels, const AxisLine& along, long long first, long long last,
                 MinorStep step, std::uint8_t value) {
  bool changed = false;
  long long minor = along.minorFrom + step.startQuotient();
  for (long long major = first; major <= last; ++major) {
    const long long x = along.steep ? minor : major;
    const long long y = along.steep ? major : minor;
    if (onScreen(x, y)) {
      std::uint8_t& pixel = pixels[y * Screen::kWidth + x];
      changed |= pixel != value;
      pixel = value;
    }
    step.next([&] { minor += along.direction(); });
  }
  return changed;
}

}  // namespace

// Walks the longer axis one pixel at a time, always from its lower end, and rounds the
// other axis to the nearest pixel: the same pixels whichever end is given first. Only
// the part of the longer axis that lies on the screen is walked.
bool Screen::line(int x1, int y1, int x2, int y2, int colour) {
  const AxisLine along = alongLongerAxis(x1, y1, x2, y2);
  const long long first = std::max(along.majorFrom, 0LL);
  const long long last = std::min(along.majorTo, along.majorLimit());
  if (first > last) return false;
  const auto value = static_cast<std::uint8_t>(colour);
  // Level lines (and single points) are one run of a row; every other line is longer than 0.
  if (along.rise() == 0 && !along.steep) {
    if (along.minorFrom < 0 || along.minorFrom >= kHeight) return false;
    return paintRun(pixels_.data() + along.minorFrom * kWidth + first,
                    static_cast<int>(last - first + 1), value);
  }
  MinorStep step(along, first);
  // The other axis only grows (or only shrinks) along the line: when it is on the screen at
  // both ends of the walk, every pixel is, and the walk needs no checks.
  const long long firstMinor = along.minorFrom + step.startQuotient();
  const long long lastMinor = last == along.majorTo ? along.minorTo : along.minorAt(last);
  if (std::min(firstMinor, lastMinor) >= 0 &&
      std::max(firstMinor, lastMinor) <= along.minorLimit()) {
    return walkOnScreen(pixels_.data(), along, first, last, step, value);
  }
  return walkClipped(pixels_.data(), along, first, last, step, value);
}

bool Screen::boxOutline(int left, int top, int right, int bottom, int colour) {
  bool changed = line(left, top, right, top, colour);
  changed |= line(right, top, right, bottom, colour);
  changed |= line(right, bottom, left, bottom, colour);
  changed |= line(left, bottom, left, top, colour);
  return changed;
}

bool Screen::filledBox(int left, int top, int right, int bottom, int colour) {
  const int fromX = std::max(std::min(left, right), 0);
  const int toX = std::min(std::max(left, right), kWidth - 1);
  const int fromY = std::max(std::min(top, bottom), 0);
  const int toY = std::min(std::max(top, bottom), kHeight - 1);
  if (fromX > toX) return false;
  bool changed = false;
  for (int y = fromY; y <= toY; ++y) {
    changed |= paintRun(pixels_.data() + static_cast<std::size_t>(y) * kWidth + fromX,
                        toX - fromX + 1, static_cast<std::uint8_t>(colour));
  }
  return changed;
}

void Screen::drawLine(float x1, float y1, float x2, float y2, float colour, LineKind kind) {
  const int wholeColour = checkedColour(colour);
  const int left = roundToWhole(x1);
  const int top = roundToWhole(y1);
  const int right = roundToWhole(x2);
  const int bottom = roundToWhole(y2);
  pen_.colour = wholeColour;
  switch (kind) {
    case LineKind::Line:
      countChange(line(left, top, right, bottom, wholeColour));
      break;
    case LineKind::Box:
      countChange(boxOutline(left, top, right, bottom, wholeColour));
      break;
    case LineKind::FilledBox:
      countChange(filledBox(left, top, right, bottom, wholeColour));
      break;
  }
}

// One quarter of the ellipse outline, from the top (0, ry) to the right end (rx, 0), each
// pixel an 8-neighbour of the one before and the closest of the three candidates to the
// true curve. Mirrored four ways this gives a closed ring without gaps.
std::vector<Screen::Offset> Screen::walkQuarter(double rx, double ry) {
  const int endX = roundToWhole(rx);
  const int topY = roundToWhole(ry);
  const double rx2 = rx * rx;
  const double ry2 = ry * ry;
  auto distanceSquared = [&](int x, int y) {
    // In doubles from the start: x * x in int would overflow beyond 46,340 pixels.
    const double dx = x, dy = y;
    const double value = dx * dx * ry2 + dy * dy * rx2 - rx2 * ry2;
    const double gx = 2.0 * x * ry2;
    const double gy = 2.0 * y * rx2;
    const double gradient = gx * gx + gy * gy;
    return gradient > 0 ? value * value / gradient : HUGE_VAL;
  };
  std::vector<Offset> points;
  points.reserve(static_cast<std::size_t>(endX) + topY + 1);  // each step moves x or y
  points.push_back({0, topY});
  int x = 0;
  int y = topY;
  while (x < endX || y > 0) {
    if (x == endX) {
      --y;
    } else if (y == 0) {
      ++x;
    } else {
      const Offset candidates[] = {{x + 1, y - 1}, {x + 1, y}, {x, y - 1}};
      Offset best = candidates[0];
      double bestDistance = distanceSquared(best.x, best.y);
      for (const Offset& candidate : {candidates[1], candidates[2]}) {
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

const std::vector<Screen::Offset>& Screen::quarterOutline(double rx, double ry) {
  for (const Quarter& quarter : quarters_) {
    if (quarter.rx == rx && quarter.ry == ry) return quarter.points;
  }
  Quarter& slot = quarters_[nextQuarter_];
  nextQuarter_ = (nextQuarter_ + 1) % quarters_.size();
  slot.rx = rx;
  slot.ry = ry;
  slot.points = walkQuarter(rx, ry);
  return slot.points;
}

template <typename Keep>
bool Screen::paintOutline(const std::vector<Offset>& quarter, int cx, int cy, int colour,
                          Keep keep) {
  static constexpr Offset kMirrors[] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  const auto paintEach = [&](auto paint) {
    for (const Offset& point : quarter) {
      for (const Offset& mirror : kMirrors) {
        const int x = mirror.x * point.x;
        const int y = mirror.y * point.y;
        if (keep(x, y)) paint(x, y);
      }
    }
  };
  bool changed = false;
  // An outline wholly on the screen needs no check of its pixels.
  const long long halfWidth = quarter.back().x;
  const long long halfHeight = quarter.front().y;
  if (cx - halfWidth >= 0 && cx + halfWidth < kWidth && cy - halfHeight >= 0 &&
      cy + halfHeight < kHeight) {
    const auto value = static_cast<std::uint8_t>(colour);
    std::uint8_t* const centre = pixels_.data() + static_cast<std::ptrdiff_t>(cy) * kWidth + cx;
    paintEach([&](int x, int y) {
      std::uint8_t& pixel = centre[-y * kWidth + x];
      changed |= pixel != value;
      pixel = value;
    });
  } else {
    paintEach([&](int x, int y) { changed |= writePixel(cx + x, cy - y, colour); });
  }
  return changed;
}

namespace {

// The part of an ellipse's outline from one angle to another, counterclockwise, with half
// a pixel of slack at each end so that it reaches the pixels at its ends.
class Arc {
 public:
  Arc(double start, double end, double rx, double ry)
      : start_(start),
        slack_(0.5 / std::max({rx, ry, 1.0})),
        width_((end >= start ? end - start : end - start + kTwoPi) + 2 * slack_),
        // The angle of a point is its parameter on the ellipse; a flat ellipse still needs one.
        scaleX_(std::max(rx, 1e-6)),
        scaleY_(std::max(ry, 1e-6)),
        firstX_(std::cos(start - slack_)),
        firstY_(std::sin(start - slack_)),
        lastX_(std::cos(start - slack_ + width_)),
        lastY_(std::sin(start - slack_ + width_)) {}

  bool whole() const { return width_ >= kTwoPi; }

  // A point's side of each end of the arc is the sign of its cross product with the end's
  // direction, which costs no arc tangent. Only a point within a hair of an end's line
  // (where rounding could tell the two ways apart) takes the exact angle.
  bool contains(int x, int y) const {
    const double px = x * scaleY_;
    const double py = y * scaleX_;
    const double pastFirst = firstX_ * py - firstY_ * px;
    const double pastLast = lastX_ * py - lastY_ * px;
    const double hair = 1e-9 * (std::fabs(px) + std::fabs(py));
    if (std::fabs(pastFirst) <= hair || std::fabs(pastLast) <= hair) return containsExactly(x, y);
    return width_ <= std::numbers::pi ? pastFirst > 0 && pastLast < 0
                                      : pastFirst > 0 || pastLast < 0;
  }

 private:
  bool containsExactly(int x, int y) const {
    const double angle = std::atan2(y * scaleX_, x * scaleY_);
    double fromStart = std::fmod(angle - start_ + slack_, kTwoPi);
    if (fromStart < 0) fromStart += kTwoPi;
    return fromStart <= width_;
  }

  double start_, slack_, width_, scaleX_, scaleY_, firstX_, firstY_, lastX_, lastY_;
};

constexpr auto everyPoint = [](int, int) { return true; };

}  // namespace

bool Screen::drawArc(const std::vector<Offset>& quarter, int cx, int cy, int colour, double rx,
                     double ry, float startAngle, double endAngle) {
  const double start = normalisedAngle(startAngle);
  const double end = normalisedAngle(endAngle);
  const Arc arc(start, end, rx, ry);
  bool changed = arc.whole() ? paintOutline(quarter, cx, cy, colour, everyPoint)
                             : paintOutline(quarter, cx, cy, colour,
                                            [&arc](int x, int y) { return arc.contains(x, y); });
  for (const double angle : {start, end}) {
    changed |= writePixel(cx + roundToWhole(rx * std::cos(angle)),
                          cy - roundToWhole(ry * std::sin(angle)), colour);
  }
  return changed;
}

void Screen::drawCircle(float centreX, float centreY, float radius, float colour,
                        std::optional<float> startAngle, std::optional<float> endAngle,
                        std::optional<float> aspect) {
  const int wholeColour = checkedColour(colour);
  const int cx = roundToWhole(centreX);
  const int cy = roundToWhole(centreY);
  const double r = std::fabs(static_cast<double>(radius));
  const double a = aspect ? std::fabs(static_cast<double>(*aspect)) : 1.0;
  const double rx = a <= 1 ? r : r / a;
  const double ry = a <= 1 ? r * a : r;
  if (!(rx < kLargestRadius && ry < kLargestRadius)) return;

  // Huge ellipses are not kept: they are rare and their outlines long.
  std::vector<Offset> unkept;
  const bool kept = rx < kLargestKeptRadius && ry < kLargestKeptRadius;
  if (!kept) unkept = walkQuarter(rx, ry);
  const std::vector<Offset>& quarter = kept ? quarterOutline(rx, ry) : unkept;
  if (!startAngle && !endAngle) {
    countChange(paintOutline(quarter, cx, cy, wholeColour, everyPoint));
    return;
  }
  countChange(drawArc(quarter, cx, cy, wholeColour, rx, ry, startAngle.value_or(0.0f),
                      endAngle ? static_cast<double>(*endAngle) : kTwoPi));
}

// Scanline fill with an explicit stack of seeds, one for each open run next to a painted
// span. A pixel is closed when it has the border colour; with a border colour other than
// the fill colour, painted pixels would not close themselves, so a map of closed pixels is
// kept beside the screen (its rows made when first reached) and the fill crosses pixels
// that already have the fill colour without coming back to them.
void Screen::fillRegion(int x, int y, int fillColour, int borderColour) {
  if (!onScreen(x, y)) return;
  std::uint8_t* const pixels = pixels_.data();
  const auto border = static_cast<std::uint8_t>(borderColour);
  const auto fill = static_cast<std::uint8_t>(fillColour);
  if (pixels[static_cast<std::size_t>(y) * kWidth + x] == border) return;
  const bool keepsMap = fill != border;
  std::array<bool, kHeight> rowMapped{};
  if (keepsMap) closedMap_.resize(pixels_.size());
  const std::uint8_t closed = keepsMap ? 1 : border;
  auto closedRow = [&](int row) {
    std::uint8_t* const pixelRow = pixels + static_cast<std::size_t>(row) * kWidth;
    if (!keepsMap) return pixelRow;
    std::uint8_t* const mapRow = closedMap_.data() + static_cast<std::size_t>(row) * kWidth;
    if (!rowMapped[static_cast<std::size_t>(row)]) {
      markEqual(pixelRow, mapRow, kWidth, border);
      rowMapped[static_cast<std::size_t>(row)] = true;
    }
    return mapRow;
  };
  bool changed = false;
  std::vector<std::pair<int, int>>& seeds = fillSeeds_;
  seeds.assign(1, {x, y});
  while (!seeds.empty()) {
    const auto [seedX, seedY] = seeds.back();
    seeds.pop_back();
    std::uint8_t* const row = closedRow(seedY);
    if (row[seedX] == closed) continue;
    const int left = findBackward(row, 0, seedX, closed) + 1;
    const int right = findForward<true>(row, seedX, kWidth, closed) - 1;
    changed |=
        paintRun(pixels + static_cast<std::size_t>(seedY) * kWidth + left, right - left + 1, fill);
    if (keepsMap) std::memset(row + left, 1, static_cast<std::size_t>(right - left + 1));
    for (const int nextY : {seedY - 1, seedY + 1}) {
      if (nextY < 0 || nextY >= kHeight) continue;
      const std::uint8_t* const next = closedRow(nextY);
      for (int px = findForward<false>(next, left, right + 1, closed); px <= right;
           px = findForward<false>(next, px, right + 1, closed)) {
        seeds.emplace_back(px, nextY);
        px = findForward<true>(next, px, right + 1, closed);
      }
    }
  }
  countChange(changed);
}

void Screen::floodFill(float x, float y, float fillColour, std::optional<float> borderColour) {
  const int fill = checkedColour(fillColour);
  const int border = borderColour ? checkedColour(*borderColour) : fill;
  fillRegion(roundToWhole(x), roundToWhole(y), fill, border);
}

int Screen::pixelAt(float x, float y) const {
  const int wholeX = roundToWhole(x);
  const int wholeY = roundToWhole(y);
  if (!onScreen(wholeX, wholeY)) return -1;
  return pixels_[static_cast<std::size_t>(wholeY) * kWidth + wholeX];
}

namespace {

// The part of a block placed at (left, top) that lies on the screen, in block coordinates.
struct Overlap {
  long long firstColumn, endColumn, firstRow, endRow;
  bool empty() const { return firstColumn >= endColumn || firstRow >= endRow; }
};

Overlap overlapWithScreen(long long left, long long top, long long width, long long height) {
  return {std::max(0LL, -left), std::min(width, Screen::kWidth - left), std::max(0LL, -top),
          std::min(height, Screen::kHeight - top)};
}

}  // namespace

ImageBlock Screen::grabImage(float x1, float y1, float x2, float y2) const {
  const int ax = roundToWhole(x1), ay = roundToWhole(y1);
  const int bx = roundToWhole(x2), by = roundToWhole(y2);
  const int left = std::min(ax, bx), top = std::min(ay, by);
  const long long width = static_cast<long long>(std::max(ax, bx)) - left + 1;
  const long long height = static_cast<long long>(std::max(ay, by)) - top + 1;
  if (width * height > kLargestBlock) throw IllegalFunctionCall();
  ImageBlock block;
  block.width = static_cast<int>(width);
  block.height = static_cast<int>(height);
  block.pixels.assign(static_cast<std::size_t>(width * height), 0);
  const Overlap part = overlapWithScreen(left, top, width, height);
  if (part.empty()) return block;
  for (long long row = part.firstRow; row < part.endRow; ++row) {
    const std::uint8_t* const from =
        pixels_.data() + (top + row) * kWidth + (left + part.firstColumn);
    std::copy(from, from + (part.endColumn - part.firstColumn),
              block.pixels.begin() + row * width + part.firstColumn);
  }
  return block;
}

void Screen::putImage(float x, float y, const ImageBlock& block, PutMode mode) {
  if (block.width < 0 || block.height < 0 ||
      block.pixels.size() != static_cast<std::size_t>(block.width) * block.height) {
    throw IllegalFunctionCall();
  }
  const long long left = roundToWhole(x);
  const long long top = roundToWhole(y);
  const Overlap part = overlapWithScreen(left, top, block.width, block.height);
  if (part.empty()) return;
  const long long count = part.endColumn - part.firstColumn;
  std::uint8_t differs = 0;
  for (long long row = part.firstRow; row < part.endRow; ++row) {
    const std::uint8_t* const from = block.pixels.data() + row * block.width + part.firstColumn;
    std::uint8_t* const to = pixels_.data() + (top + row) * kWidth + (left + part.firstColumn);
    if (mode == PutMode::Replace) {
      for (long long i = 0; i < count; ++i) {
        const auto colour = static_cast<std::uint8_t>(from[i] & 15);
        differs |= static_cast<std::uint8_t>(to[i] ^ colour);
        to[i] = colour;
      }
    } else {
      for (long long i = 0; i < count; ++i) {
        const auto colour = static_cast<std::uint8_t>(from[i] & 15);
        differs |= colour;
        to[i] = static_cast<std::uint8_t>(to[i] ^ colour);
      }
    }
  }
  countChange(differs != 0);
}

}  // namespace zeva
