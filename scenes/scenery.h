#pragma once

#include <cmath>
#include <string_view>

#include "platform/machine.h"

namespace zeva {

// floor(R * range + offset), the way every scene turns a random unit into a whole number.
inline float randomWhole(Machine& machine, float range, float offset) {
  return std::floor(machine.random.randomUnit() * range + offset);
}

// A drawing string starts where the last plot left the pen.
inline void placePen(Screen& screen, float x, float y) { screen.plot(x, y); }
inline void placePen(Screen& screen, float x, float y, float colour) { screen.plot(x, y, colour); }

void drawSparkles(Machine& machine, float base);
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
