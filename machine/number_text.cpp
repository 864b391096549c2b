/*
 * Turns a float into decimal text that starts with a minus or a space. NaN, infinities, zero and
 * whole numbers below ten million are settled first. Any other magnitude is rounded once to seven
 * significant digits, and that digit string with its power of ten alone decides between positional
 * and exponent form.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/screen.h"

namespace zeva {
namespace {

constexpr int kSignificantDigits = 7;

// The value's significant digits (rounded to seven, trailing zeros dropped) and the power
// of ten of the first one.
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits significantDigits(double size) {
  char buffer[32];
  // Rounding happens here, so a carry such as 9.9999999 to 10 is already in the exponent.
  std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, size);
  const std::string text = buffer;  // d.dddddde+XX
  Digits result;
  result.digits = text.substr(0, 1) + text.substr(2, kSignificantDigits - 1);
  result.exponent = std::atoi(text.c_str() + text.find('e') + 1);
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  return result;
}

std::string exponentForm(const Digits& value) {
  std::string text = value.digits.substr(0, 1);
  if (value.digits.size() > 1) text += "." + value.digits.substr(1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", value.exponent < 0 ? '-' : '+',
                std::abs(value.exponent));
  return text + exponent;
}

std::string positionalForm(const Digits& value) {
  const int count = static_cast<int>(value.digits.size());
  // Below one there is no leading zero: digits 5 with exponent -2 give .05.
  if (value.exponent < 0) {
    return "." + std::string(static_cast<std::size_t>(-value.exponent - 1), '0') + value.digits;
  }
  const int wholeDigits = value.exponent + 1;
  // Dropped trailing zeros come back here: 100000.01 rounds to digit 1, exponent 5, and gains five
  // zeros.
  if (count <= wholeDigits) {
    return value.digits + std::string(static_cast<std::size_t>(wholeDigits - count), '0');
  }
  return value.digits.substr(0, wholeDigits) + "." + value.digits.substr(wholeDigits);
}

}  // namespace

std::string numberText(float value) {
  const std::string sign = value < 0 ? "-" : " ";
  if (std::isnan(value)) return " NaN";
  if (std::isinf(value)) return sign + "INF";
  // Negative zero also compares equal, so it gets the space.
  if (value == 0) return " 0";
  const double size = std::fabs(static_cast<double>(value));
  // A whole number below ten million is its own seven digits or fewer.
  if (size < 1e7 && size == std::floor(size)) {
    return sign + std::to_string(static_cast<long>(size));
  }
  const Digits digits = significantDigits(size);
  const int wholeDigits = digits.exponent + 1;
  // 0.01234567 has seven digits and exponent -2, so eight places, and becomes 1.234567E-02;
  // 0.0000001 needs seven and stays positional.
  const int placesAfterPoint = static_cast<int>(digits.digits.size()) - 1 - digits.exponent;
  const bool tooLong = wholeDigits > kSignificantDigits || placesAfterPoint > kSignificantDigits;
  return sign + (tooLong ? exponentForm(digits) : positionalForm(digits));
}

}  // namespace zeva
