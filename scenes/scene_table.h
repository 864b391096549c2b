#pragma once

#include <array>
#include <cmath>
#include <string_view>

#include "machine/machine.h"
#include "scenes/scene.h"
#include "scenes/scene_count.h"

namespace zeva {

// What each battlefield leaves behind, besides its picture. A scene with a random
// height of its own ("top": the volcano's crater, the hurricane's height) widens the
// jets' start range by it; the volcano's floor follows it too.
struct SceneRecord {
  std::string_view label;
  float labelColumn;
  float startRange;  // jets start at floor(R * (startRange + top) + 70)
  float floorY;      // plus top where floorFollowsTop
  bool floorFollowsTop;
  float craterRadius;
};

inline constexpr std::array<SceneRecord, kSceneCount> kSceneRecords = {{
    {"ESCARPAS", 36, 260, 330, false, 5},
    {"EGITO", 38, 150, 220, false, 7},
    {"TORRES", 38, 190, 270, false, 5},
    {"FAROL", 38, 215, 290, false, 6},
    {"BIG-BEN", 37, 215, 310, false, 6},
    {"TORRE EIFFEL", 34, 260, 330, false, 5},
    {" VULCAO ", 37, 70, 170, true, 6},
    {"FURACAO", 37, 100, 330, false, 5},
    {"GELEIRA", 37, 240, 310, false, 5},
}};

// Jet 1's start height first, then jet 2's, each a fresh draw.
inline void drawStartHeights(Machine& machine, const SceneRecord& record, SceneLayout& layout,
                             float top = 0) {
  layout.jet1Y = std::floor(machine.random.randomUnit() * (record.startRange + top) + 70);
  layout.jet2Y = std::floor(machine.random.randomUnit() * (record.startRange + top) + 70);
}

inline void setFloorAndCrater(const SceneRecord& record, SceneLayout& layout, float top = 0) {
  layout.floorY = record.floorFollowsTop ? record.floorY + top : record.floorY;
  layout.craterRadius = record.craterRadius;
}

}  // namespace zeva
