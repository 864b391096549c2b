/*
 * Runs a drawing string against the screen's pen, one command at a time. CommandReader hands out
 * letters and numbers and drawCommands acts on them. A move goes through displacement, which
 * scales and turns it, then through pixelAndFraction, which splits the new position so that the
 * part below a pixel carries over to the next move. The pen is a member of Screen and is not reset
 * here between calls. A bad command throws IllegalFunctionCall after the commands before it have
 * taken effect.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

#include "machine/errors.h"
#include "machine/rounding.h"
#include "machine/screen.h"

namespace zeva {
namespace {

constexpr int kSubPixels = 256;
constexpr int kMaxDigits = 4;
constexpr int kMaxAngle = 360;
// Keeps a pen that wandered far off the screen from overflowing.
constexpr long long kFarthestPixel = 1000000000;

struct Move {
  char letter;
  int dx;
  int dy;
};

// Screen y grows downwards, so U is -1. The diagonals step on both axes: E10 ends 10 pixels right
// and 10 up.
constexpr Move kMoves[] = {{'U', 0, -1}, {'D', 0, 1}, {'L', -1, 0}, {'R', 1, 0},
                           {'E', 1, -1}, {'F', 1, 1}, {'G', -1, 1}, {'H', -1, -1}};

const Move* findMove(char letter) {
  for (const Move& move : kMoves) {
    if (move.letter == letter) return &move;
  }
  return nullptr;
}

// The letters and digits of a drawing string are plain ASCII, whatever the locale.
bool isLetter(char character) {
  return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
}

bool isDigit(char character) { return character >= '0' && character <= '9'; }

char upperCase(char character) {
  return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A')
                                              : character;
}

// Reads letters and numbers from a drawing string; blanks and tabs are skipped
// between and inside commands.
class CommandReader {
 public:
  explicit CommandReader(std::string_view text) : text_(text) {}

  bool atEnd() {
    skipBlanks();
    return position_ >= text_.size();
  }

  char letter() {
    skipBlanks();
    if (position_ >= text_.size()) throw IllegalFunctionCall();
    const char character = text_[position_];
    if (!isLetter(character)) throw IllegalFunctionCall();
    ++position_;
    return upperCase(character);
  }

  void expect(char wanted) {
    skipBlanks();
    // The text is upper-cased before the comparison, so wanted must itself be upper case or
    // punctuation.
    if (position_ >= text_.size() || upperCase(text_[position_]) != wanted) {
      throw IllegalFunctionCall();
    }
    ++position_;
  }

  // One to four digits with an optional sign.
  int number() {
    skipBlanks();
    int sign = 1;
    if (position_ < text_.size() && (text_[position_] == '-' || text_[position_] == '+')) {
      sign = text_[position_] == '-' ? -1 : 1;
      ++position_;
      skipBlanks();
    }
    int value = 0;
    int digits = 0;
    while (position_ < text_.size() && isDigit(text_[position_])) {
      // Leading zeros count as digits: "0012" reads as 12, while "00012" throws. The limit also
      // keeps value at 9999 or less, so it cannot overflow.
      if (++digits > kMaxDigits) throw IllegalFunctionCall();
      value = value * 10 + (text_[position_] - '0');
      ++position_;
    }
    if (digits == 0) throw IllegalFunctionCall();
    return sign * value;
  }

 private:
  void skipBlanks() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t')) {
      ++position_;
    }
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

int colourArgument(int colour) {
  if (colour < 0 || colour > 15) throw IllegalFunctionCall();
  return colour;
}

// A displacement in 1/256 pixel, turned counter-clockwise on the screen by the pen angle.
std::pair<long long, long long> displacement(int dx, int dy, const Pen& pen) {
  // 0 and 360 degrees are the same heading, so the move stays in exact whole numbers, with no
  // rounding.
  if (!pen.angleSet || pen.angle == 0 || pen.angle == kMaxAngle) {
    return {static_cast<long long>(dx) * kSubPixels, static_cast<long long>(dy) * kSubPixels};
  }
  // The pen turns by whole degrees, so the cosines and sines of every angle are worked
  // out once.
  struct Turn {
    double cosine;
    double sine;
  };
  static const std::array<Turn, kMaxAngle + 1> kTurns = [] {
    std::array<Turn, kMaxAngle + 1> turns{};
    for (int angle = 0; angle <= kMaxAngle; ++angle) {
      const double theta = angle * std::numbers::pi / 180.0;
      turns[static_cast<std::size_t>(angle)] = {std::cos(theta), std::sin(theta)};
    }
    return turns;
  }();
  const Turn& turn = kTurns[static_cast<std::size_t>(pen.angle)];
  // With y growing downwards these signs turn counter-clockwise: U10 at 90 degrees is (0, -10),
  // giving turnedX = -10 and turnedY = 0, a move to the left.
  const double turnedX = dx * turn.cosine + dy * turn.sine;
  const double turnedY = dy * turn.cosine - dx * turn.sine;
  return {roundToWhole(turnedX * kSubPixels), roundToWhole(turnedY * kSubPixels)};
}

// Splits an exact position in 1/256 pixel into its pixel and fraction.
std::pair<int, int> pixelAndFraction(long long exact) {
  long long pixel = exact / kSubPixels;
  // Division truncates towards zero, so negative positions step down one pixel to keep the
  // fraction in 0 to 255: -1 becomes pixel -1, fraction 255.
  if (exact % kSubPixels < 0) --pixel;
  const long long fraction = exact - pixel * kSubPixels;
  pixel = std::clamp(pixel, -kFarthestPixel, kFarthestPixel);
  return {static_cast<int>(pixel), static_cast<int>(fraction)};
}

}  // namespace

void Screen::drawCommands(std::string_view commands) {
  CommandReader reader(commands);
  while (!reader.atEnd()) {
    const char command = reader.letter();
    switch (command) {
      case 'B':
        // Stays pending until the next move, which clears it; colour, paint and angle commands in
        // between leave it set.
        pen_.noDraw = true;
        break;
      case 'C':
        pen_.colour = colourArgument(reader.number());
        break;
      case 'P': {
        const int paint = colourArgument(reader.number());
        reader.expect(',');
        const int border = colourArgument(reader.number());
        fillRegion(pen_.x, pen_.y, paint, border);
        break;
      }
      case 'T': {
        reader.expect('A');
        const int angle = reader.number();
        if (angle < -kMaxAngle || angle > kMaxAngle) throw IllegalFunctionCall();
        // Folded into 0 to 360 because displacement uses the angle as a table index: -90 is stored
        // as 270.
        pen_.angle = angle < 0 ? angle + kMaxAngle : angle;
        pen_.angleSet = true;
        break;
      }
      default: {
        const Move* move = findMove(command);
        if (move == nullptr) throw IllegalFunctionCall();
        const int count = reader.number();
        // The whole length is turned at once, so a move is rounded once and not per pixel. A
        // negative count reverses the direction: U-5 goes down.
        const auto [stepX, stepY] = displacement(move->dx * count, move->dy * count, pen_);
        const auto [x, fractionX] =
            pixelAndFraction(static_cast<long long>(pen_.x) * kSubPixels + pen_.fractionX + stepX);
        const auto [y, fractionY] =
            pixelAndFraction(static_cast<long long>(pen_.y) * kSubPixels + pen_.fractionY + stepY);
        if (!pen_.noDraw) countChange(line(pen_.x, pen_.y, x, y, pen_.colour));
        pen_.noDraw = false;
        pen_.x = x;
        pen_.y = y;
        pen_.fractionX = fractionX;
        pen_.fractionY = fractionY;
        break;
      }
    }
  }
}

}  // namespace zeva
