#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/frame.h"
#include "machine/image_block.h"

namespace zeva {

enum class LineKind { Line, Box, FilledBox };
enum class PutMode { Replace, ExclusiveOr };
// Where the text cursor goes after a print: on after the text, or to the next row.
enum class AfterText { StayOnRow, NextRow };

// The pen of the drawing strings: a pixel plus a sub-pixel fraction in 1/256 steps.
struct Pen {
  int x = 0;
  int y = 0;
  int fractionX = 128;  // 0..255, in 1/256 pixel
  int fractionY = 128;
  int colour = 0;
  int angle = 0;          // whole degrees, 0..360
  bool angleSet = false;  // true once any TA has been given
  bool noDraw = false;    // set by B, consumed by the next move
};

// The 640 x 480, 16-colour surface with its 80 x 30 text grid. Every real argument
// that must be a whole number goes through roundToWhole; what falls off the screen
// is not drawn. Bad colours, rows or columns raise IllegalFunctionCall.
class Screen {
 public:
  static constexpr int kWidth = Frame::kWidth;
  static constexpr int kHeight = Frame::kHeight;
  static constexpr int kRows = 30;
  static constexpr int kColumns = 80;
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 16;

  Screen();

  void openScreen();
  void clearScreen();
  void setColor(float colour);
  int foregroundColour() const { return foreground_; }
  void locate(float row, float column);
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }

  // Text is code page 437 bytes (see codepage.h). Each character fills its whole cell.
  void printText(std::string_view text, AfterText after);
  void printNumber(float value, AfterText after);

  void plot(float x, float y);
  void plot(float x, float y, float colour);
  // A row of plots from (x, y) rightwards, one pixel per entry: the same pixels and pen as
  // plotting each entry in turn, where kKeepPixel plots nothing. A bad colour anywhere in
  // the row raises before any of it is drawn.
  static constexpr std::int8_t kKeepPixel = -1;
  void plotRow(float x, float y, std::span<const std::int8_t> colours);
  void drawLine(float x1, float y1, float x2, float y2, float colour,
                LineKind kind = LineKind::Line);
  void drawCircle(float centreX, float centreY, float radius, float colour,
                  std::optional<float> startAngle = std::nullopt,
                  std::optional<float> endAngle = std::nullopt,
                  std::optional<float> aspect = std::nullopt);
  void floodFill(float x, float y, float fillColour,
                 std::optional<float> borderColour = std::nullopt);
  int pixelAt(float x, float y) const;
  ImageBlock grabImage(float x1, float y1, float x2, float y2) const;
  void putImage(float x, float y, const ImageBlock& block, PutMode mode);

  // The turtle-style drawing strings.
  void drawCommands(std::string_view commands);
  const Pen& pen() const { return pen_; }

  // Whole-number access for back ends, screenshots and tests.
  const std::array<std::uint8_t, kWidth * kHeight>& pixels() const { return pixels_; }
  // The pixels with the colours they stand for, as back ends and pictures take them.
  Frame frame() const { return {pixels_, kPaletteRgb}; }
  // Grows with every drawing operation that changed a pixel, and only then; the machine
  // uses it to see that nothing was drawn.
  std::uint64_t revision() const { return revision_; }

 private:
  // These return whether a pixel changed; the public operations count the change once.
  bool writePixel(int x, int y, int colour);
  bool line(int x1, int y1, int x2, int y2, int colour);
  bool boxOutline(int left, int top, int right, int bottom, int colour);
  bool filledBox(int left, int top, int right, int bottom, int colour);
  bool drawCharacter(unsigned char character);
  void fillRegion(int x, int y, int fillColour, int borderColour);
  void countChange(bool changed);

  struct Offset {
    int x;
    int y;  // upwards, as in the angle convention
  };
  static std::vector<Offset> walkQuarter(double rx, double ry);
  // The outline from a quarter mirrored four ways around (cx, cy), each point `keep` takes.
  template <typename Keep>
  bool paintOutline(const std::vector<Offset>& quarter, int cx, int cy, int colour, Keep keep);
  bool drawArc(const std::vector<Offset>& quarter, int cx, int cy, int colour, double rx, double ry,
               float startAngle, double endAngle);
  // The quarters of the last few ellipses: a jet's sight or a cloud is drawn again and again.
  const std::vector<Offset>& quarterOutline(double rx, double ry);
  struct Quarter {
    double rx = -1;
    double ry = -1;
    std::vector<Offset> points;
  };

  std::array<std::uint8_t, kWidth * kHeight> pixels_{};
  std::uint64_t revision_ = 0;
  int foreground_ = 15;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  Pen pen_;
  std::array<Quarter, 8> quarters_;
  std::size_t nextQuarter_ = 0;
  // The flood fill's stack of seeds and its map of closed pixels, kept between fills.
  std::vector<std::pair<int, int>> fillSeeds_;
  std::vector<std::uint8_t> closedMap_;
};

// The text printNumber writes for a value, without its trailing blank: a sign slot,
// up to 7 significant digits, no 0 before the point, exponent form beyond that.
std::string numberText(float value);

}  // namespace zeva
