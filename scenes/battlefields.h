#pragma once

#include <string_view>

#include "machine/machine.h"
#include "scenes/scene.h"
#include "scenes/scene_table.h"

namespace zeva {

// The battlefields, each drawn in full with its random numbers in a fixed order,
// from the seed drawScene has just taken from the clock.
SceneLayout drawCliffs(Machine& machine, const SceneRecord& record);
SceneLayout drawPyramid(Machine& machine, const SceneRecord& record);
SceneLayout drawRadioTowers(Machine& machine, const SceneRecord& record);
SceneLayout drawLighthouseScene(Machine& machine, const SceneRecord& record);
SceneLayout drawClockTowerScene(Machine& machine, const SceneRecord& record);
SceneLayout drawEiffelScene(Machine& machine, const SceneRecord& record);
SceneLayout drawVolcanoScene(Machine& machine, const SceneRecord& record);
SceneLayout drawHurricaneScene(Machine& machine, const SceneRecord& record);
SceneLayout drawGlacierScene(Machine& machine, const SceneRecord& record);

// The label, then the clouds, one flock of birds and the paratroopers over the scene.
void drawLabelAndSky(Machine& machine, const SceneRecord& record);
// How most scenes end: drawLabelAndSky, then the floor and crater they leave.
void closeScene(Machine& machine, const SceneRecord& record, SceneLayout& layout);

// The landmarks at a given place, as the scenes draw them.

// A lattice radio tower of the given height standing on row 300 at column x.
void drawRadioTower(Screen& screen, float x, float height, float towerColour, float detailColour);

// The lighthouse standing on ground row gy; lx is the left edge of its ground storey.
void drawLighthouse(Screen& screen, float lx, float gy);

// Big Ben with its clock set from "hh:mm:ss"; tx is the left edge of the belfry's frame.
void drawClockTower(Screen& screen, float tx, std::string_view timeOfDay);

struct ClockHands {
  float hourX, hourY, minuteX, minuteY;
};
// The tips of the hands on the clock centred (cx, cy), for London's hours.
ClockHands clockHandTips(float cx, float cy, std::string_view timeOfDay);

// The Eiffel tower with its left foot at column ex on row 360: the outline strings,
// then the grey fills and the light on the antenna.
void drawEiffelTower(Screen& screen, float ex);
void drawEiffelOutline(Screen& screen, float ex);

// The volcano's brown cone and dark rim under a crater mouth centred (vx, vy).
void drawVolcanoCone(Screen& screen, float vx, float vy);

// The glacier's zigzag ridge from (10, 200) to column 630.
void drawGlacierRidge(Machine& machine);

}  // namespace zeva
