/*
 * Draws the numbered battle scenes at many clock times and checks what has to hold whatever the
 * random details are: the layout's ranges, the colours in use and the repaired frame. The clock
 * seeds a picture, so a test moves it on and clears the screen between sorties, and two machines
 * at the same time must agree pixel for pixel. `ParatrooperFinder` learns the trooper's shape from
 * one drawn on an empty screen and then decides which light-green pixels of a finished scene
 * belong to such a shape.
 */
#include "scenes/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "scene_fixture.h"
#include "scenes/scene_count.h"
#include "scenes/scenery.h"

namespace zeva {
namespace {

using scenetest::colourAt;
using scenetest::SceneMachine;

// At 3671.3 s apart, 60 sorties span 220278 s, a little over two and a half days, so a scene is
// tried at hours all round the clock.
constexpr int kSortiesPerScene = 60;
// Steps between sorties that move both the seed and the clock's minutes around.
constexpr double kSecondsBetweenSorties = 3671.3;

TEST(DrawScene, NumbersOutsideOneToNineDrawNothing) {
  // The scene number is a float, so 2.5 is a case of its own: it must be refused, not cut down to
  // scene 2. A refusal returns an empty optional and leaves the screen's revision as it was.
  for (float number : {0.0f, 10.0f, -1.0f, 2.5f}) {
    SceneMachine m;
    const auto before = m.screen().revision();
    EXPECT_FALSE(drawScene(*m.machine, number).has_value()) << number;
    EXPECT_EQ(m.screen().revision(), before) << number;
  }
}

TEST(DrawScene, SameClockSamePicture) {
  for (int scene = 1; scene <= kSceneCount; ++scene) {
    SceneMachine first(40000), second(40000);
    const auto a = drawScene(*first.machine, static_cast<float>(scene));
    const auto b = drawScene(*second.machine, static_cast<float>(scene));
    // Both results must hold a layout before the lines below may dereference them.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->jet1Y, b->jet1Y);
    EXPECT_EQ(first.screen().pixels(), second.screen().pixels()) << scene;
  }
}

TEST(DrawScene, JetsStartAboveTheFloorWithTheScenesCraterSize) {
  // Entry 0 belongs to scene 1. `lowestStart` is the greatest row a jet may start on, since rows
  // grow downward. Scene 7 is the one whose floor varies, from 235 to 284.
  const struct {
    float floorLow, floorHigh, crater, lowestStart;
  } expected[kSceneCount] = {{330, 330, 5, 329}, {220, 220, 7, 219}, {270, 270, 5, 259},
                             {290, 290, 6, 284}, {310, 310, 6, 284}, {330, 330, 5, 329},
                             {235, 284, 6, 253}, {330, 330, 5, 263}, {310, 310, 5, 309}};
  for (int scene = 1; scene <= kSceneCount; ++scene) {
    SceneMachine m;
    for (int sortie = 0; sortie < kSortiesPerScene; ++sortie) {
      m.advanceSeconds(kSecondsBetweenSorties);
      m.screen().clearScreen();
      const auto layout = drawScene(*m.machine, static_cast<float>(scene));
      ASSERT_TRUE(layout.has_value());
      const auto& e = expected[scene - 1];
      EXPECT_EQ(layout->craterRadius, e.crater) << scene;
      EXPECT_GE(layout->floorY, e.floorLow) << scene;
      EXPECT_LE(layout->floorY, e.floorHigh) << scene;
      for (float y : {layout->jet1Y, layout->jet2Y}) {
        EXPECT_GE(y, 70) << scene;
        EXPECT_LE(y, e.lowestStart) << scene;
        EXPECT_LT(y, layout->floorY) << scene;
        // The volcano's floor lies 170 rows below its top, so top + 139 is the floor less 31. At
        // the deepest floor, 284, this gives 253, the value in the table; for higher floors this
        // check is the tighter one.
        if (scene == 7) {
          EXPECT_LE(y, layout->floorY - 31) << "volcano: at most top + 139";
        }
      }
    }
  }
}

// Every light-green pixel of a scene belongs to a paratrooper. A trooper is known by
// its lines and hanging soldier below the canopy: its canopy may stay unfilled where
// the fill starts on a pixel of an earlier trooper, and EGITO's second flock by day
// may cover part of it, but never with sky. The gaps between its lines must not be
// solid light green, or a green flood would pass for a crowd of troopers.
class ParatrooperFinder {
 public:
  // Records offsets from the anchor, not positions, so the figure can be tried anywhere. The scan
  // covers the whole screen, which lets `FigureFitsItsRectangle` notice a pixel drawn far away.
  ParatrooperFinder() {
    SceneMachine blank;
    drawParatrooper(blank.screen(), kAnchor, kAnchor);
    for (int y = 0; y < Screen::kHeight; ++y) {
      for (int x = 0; x < Screen::kWidth; ++x) {
        if (colourAt(blank.screen(), x, y) != 10) continue;
        figure_.push_back({x - kAnchor, y - kAnchor});
        if (y - kAnchor >= kCanopyRows) hangingPart_.push_back({x - kAnchor, y - kAnchor});
      }
    }
    // The gaps are the cells of the rectangle below the canopy that the trooper leaves unpainted.
    for (int dy = kCanopyRows; dy <= kBottom; ++dy) {
      for (int dx = kLeft; dx <= kRight; ++dx) {
        if (colourAt(blank.screen(), kAnchor + dx, kAnchor + dy) != 10) gaps_.push_back({dx, dy});
      }
    }
  }

  const std::vector<std::pair<int, int>>& figure() const { return figure_; }

  // The light-green pixels that belong to no paratrooper.
  int strayGreenPixels(const Screen& screen) const {
    const std::uint8_t* const pixels = screen.pixels().data();
    std::vector<int> green;
    for (int i = 0; i < kPixels; ++i) {
      if (pixels[i] == 10) green.push_back(i);
    }
    // Every place a trooper could stand to reach one of them, then what those troopers cover.
    std::vector<std::uint8_t> anchor(kPixels, 0), covered(kPixels, 0);
    // If (3, 8) is an offset of the hanging part, a green pixel at (107, 112) suggests an anchor
    // at (104, 104). Canopy offsets are not needed: a recognisable trooper has green hanging
    // pixels that mark its anchor. Marking also merges the many pixels that suggest the same
    // place.
    for (const int i : green) {
      for (auto [dx, dy] : hangingPart_) {
        const int x = i % Screen::kWidth - dx, y = i / Screen::kWidth - dy;
        if (onScreen(x, y)) anchor[index(x, y)] = 1;
      }
    }
    for (int i = 0; i < kPixels; ++i) {
      const int x = i % Screen::kWidth, y = i / Screen::kWidth;
      if (anchor[i] == 0 || !trooperAt(pixels, x, y)) continue;
      // A confirmed trooper accounts for its full figure, canopy included, although the canopy had
      // no say in recognising it.
      for (auto [dx, dy] : figure_) {
        if (onScreen(x + dx, y + dy)) covered[index(x + dx, y + dy)] = 1;
      }
    }
    int stray = 0;
    for (const int i : green) stray += covered[i] == 0 ? 1 : 0;
    return stray;
  }

 private:
  static constexpr int kAnchor = 100;
  static constexpr int kCanopyRows = 5;
  static constexpr int kLeft = -7, kRight = 8, kBottom = 19;
  static constexpr int kPixels = Screen::kWidth * Screen::kHeight;

  static bool onScreen(int x, int y) {
    return x >= 0 && x < Screen::kWidth && y >= 0 && y < Screen::kHeight;
  }
  static int index(int x, int y) { return y * Screen::kWidth + x; }

  bool trooperAt(const std::uint8_t* pixels, int x, int y) const {
    std::size_t otherColours = 0;
    for (auto [dx, dy] : hangingPart_) {
      if (!onScreen(x + dx, y + dy)) return false;
      const int colour = pixels[index(x + dx, y + dy)];
      if (colour == 0) return false;
      // Up to half of the hanging part may be hidden by other colours: of 40 pixels, 20 pass and
      // the 21st refuses. The count rises only for pixels that are not green.
      if (colour != 10 && 2 * ++otherColours > hangingPart_.size()) return false;
    }
    std::size_t openGaps = 0;
    for (auto [dx, dy] : gaps_) {
      openGaps += !onScreen(x + dx, y + dy) || pixels[index(x + dx, y + dy)] != 10 ? 1 : 0;
    }
    // At least a quarter of the gaps must be something other than green. In a solid green area
    // none are, so the place is refused. Cells off the screen count as open.
    return 4 * openGaps >= gaps_.size();
  }

  std::vector<std::pair<int, int>> figure_;
  std::vector<std::pair<int, int>> hangingPart_;
  std::vector<std::pair<int, int>> gaps_;
};

TEST(Paratrooper, FigureFitsItsRectangle) {
  ParatrooperFinder finder;
  // Guards the loop below, which would pass without checking anything if the figure were empty.
  ASSERT_GT(finder.figure().size(), 60u);
  for (auto [dx, dy] : finder.figure()) {
    EXPECT_GE(dx, -7);
    EXPECT_LE(dx, 8);
    EXPECT_GE(dy, 0);
    EXPECT_LE(dy, 19);
  }
}

TEST(DrawScene, ColourRolesHoldOnEveryScene) {
  const ParatrooperFinder finder;
  for (int scene = 1; scene <= kSceneCount; ++scene) {
    SceneMachine m(scene * 1000.0);
    for (int sortie = 0; sortie < kSortiesPerScene; ++sortie) {
      m.advanceSeconds(kSecondsBetweenSorties);
      m.screen().clearScreen();
      // The fixture sets this foreground colour just once, so it is set again to give each picture
      // the same start.
      m.screen().setColor(6);
      ASSERT_TRUE(drawScene(*m.machine, static_cast<float>(scene)));
      const auto& pixels = m.screen().pixels();
      ASSERT_EQ(std::count_if(pixels.begin(), pixels.end(),
                              [](std::uint8_t colour) { return colour == 3 || colour == 9; }),
                0)
          << "scene " << scene << " sortie " << sortie;
      ASSERT_EQ(finder.strayGreenPixels(m.screen()), 0)
          << "scene " << scene << " sortie " << sortie;
    }
  }
}

TEST(StarDust, ReseedsFromTheClockWhateverWasDrawnBefore) {
  SceneMachine fresh, used;
  // Moves one generator on, so that equal pictures can come only from reseeding. The next random
  // number is compared too, because later drawing continues from that state.
  for (int draw = 0; draw < 17; ++draw) used.machine->random.randomUnit();
  drawStarDust(*fresh.machine, 8);
  drawStarDust(*used.machine, 8);
  EXPECT_EQ(fresh.screen().pixels(), used.screen().pixels());
  EXPECT_EQ(fresh.machine->random.randomUnit(), used.machine->random.randomUnit());
  EXPECT_GT(std::count(fresh.screen().pixels().begin(), fresh.screen().pixels().end(), 8), 150);
}

TEST(DrawScene, PyramidRepairsTheFrameItsRaysCrossed) {
  SceneMachine m;
  for (int sortie = 0; sortie < kSortiesPerScene; ++sortie) {
    m.advanceSeconds(kSecondsBetweenSorties);
    m.screen().clearScreen();
    ASSERT_TRUE(drawScene(*m.machine, 2));
    // The screen was cleared, so the frame columns found here were painted by `drawScene` itself.
    // Rays that ran past the frame would show up in the columns outside it.
    for (int y = 21; y <= 360; ++y) {
      for (int x : {0, 7, 633, 639}) ASSERT_EQ(colourAt(m.screen(), x, y), 0) << x << "," << y;
      if (y <= 358) {
        ASSERT_EQ(colourAt(m.screen(), 8, y), 8) << y;
        ASSERT_EQ(colourAt(m.screen(), 631, y), 8) << y;
      }
    }
  }
}

}  // namespace
}  // namespace zeva
