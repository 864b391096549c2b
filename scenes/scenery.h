#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/machine.h"
#include "machine/rounding.h"
#include "state/colour_roles.h"

namespace zeva {

// The battlefield's frame: two dark grey boxes, one just inside the other.
struct FrameBox {
  float left, top, right, bottom;
};
inline constexpr FrameBox kFieldFrameOuter = {8, 19, 632, 359};
inline constexpr FrameBox kFieldFrameInner = {9, 20, 631, 358};
// The frame, reaching `extraDepth` rows lower (the title's frame is three rows deeper).
void drawFieldFrame(Screen& screen, float extraDepth = 0);

// floor(R * range + offset), the way every scene turns a random unit into a whole number.
inline float wholeFromUnit(float unit, float range, float offset) {
  return std::floor(unit * range + offset);
}
// The same number as an index, for a unit * range + offset that is never negative: there
// the conversion's truncation is the floor, and a table lookup needs no branch that a
// random number would mispredict. The sum may round up to range + offset itself (a unit
// just below 1, times 2, plus 1 gives 3), so a table needs that entry too.
inline std::size_t indexFromUnit(float unit, float range, float offset) {
  return static_cast<std::size_t>(unit * range + offset);
}
inline float randomWhole(Machine& machine, float range, float offset) {
  return wholeFromUnit(machine.random.randomUnit(), range, offset);
}

// A colour as Screen::plotRow takes it; one outside the palette stays one, so that
// plotRow refuses it.
inline std::int8_t rowColour(float colour) {
  const int whole = roundToWhole(colour);
  return static_cast<std::int8_t>(whole >= 0 && whole <= 15 ? whole : 16);
}

// Ground from row fromY down to the frame, between its sides, one random unit for each
// pixel, row by row from the left; colourOf turns a unit into a row colour (or
// Screen::kKeepPixel). A row's units are drawn before any of its pixels, which comes to
// the same: the pixels do not draw random numbers.
template <typename ColourOfUnit>
void drawRandomGround(Machine& machine, float fromY, ColourOfUnit colourOf) {
  constexpr float kLeft = kFieldFrameInner.left + 1;
  constexpr float kRight = kFieldFrameInner.right - 1;
  constexpr float kBottom = kFieldFrameInner.bottom - 1;
  constexpr auto kRowLength = static_cast<std::size_t>(kRight - kLeft) + 1;
  std::array<float, kRowLength> units;
  std::array<std::int8_t, kRowLength> colours;
  for (float y = fromY; y <= kBottom; ++y) {
    machine.random.fillUnits(units);
    for (std::size_t i = 0; i < kRowLength; ++i) colours[i] = colourOf(units[i]);
    machine.screen.plotRow(kLeft, y, colours);
  }
}

// A drawing string starts where the last plot left the pen.
inline void placePen(Screen& screen, float x, float y) { screen.plot(x, y); }
inline void placePen(Screen& screen, float x, float y, float colour) { screen.plot(x, y, colour); }

void drawSparkles(Machine& machine, float base);
// Star dust is dark grey unless a scene says otherwise, so a shot passes it hidden.
inline constexpr float kStarDust = role::kDarkCloud;
void drawStarDust(Machine& machine, float colour);

void drawClouds(Machine& machine);
void drawBigCloud(Screen& screen, float x, float y);
void drawSmallCloud(Screen& screen, float x, float y);
void drawDarkCloud(Screen& screen, float x, float y);

void drawBirds(Machine& machine);

void drawParatroopers(Machine& machine);
// One paratrooper hanging from (x, y), the top of its canopy; it covers (x-7, y)-(x+8, y+19).
void drawParatrooper(Screen& screen, float x, float y);

void drawMoon(Screen& screen, float mx, float my);

// Ground from row fromY down to the frame, each pixel a random one of five: one in
// five of colour a, one in five of colour b, the rest left as they are.
void drawSpeckledGround(Machine& machine, float fromY, float a, float b);

void printSceneLabel(Screen& screen, std::string_view text, float column);

}  // namespace zeva
