#pragma once

#include <algorithm>
#include <functional>
#include <memory>

#include "backends/headless/headless_backend.h"
#include "machine/machine.h"
#include "machine/speaker.h"

namespace zeva::scenetest {

// A machine whose clock starts at a chosen second of the day.
struct SceneMachine {
  explicit SceneMachine(double startSecondsOfDay = 12 * 3600.0)
      : machine(std::make_unique<Machine>(backend, startSecondsOfDay)) {
    // The sortie's top line leaves brown as the foreground colour.
    machine->screen.setColor(6);
  }
  // Moves the clock on, so that the next scene is seeded anew.
  void advanceSeconds(double seconds) { backend.advance(seconds * kUnitsPerSecond); }
  Screen& screen() { return machine->screen; }

  HeadlessBackend backend;
  std::unique_ptr<Machine> machine;
};

struct PixelBounds {
  int left = 10000, top = 10000, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};

// The smallest rectangle holding every pixel that passes the test.
inline PixelBounds boundsOf(const Screen& screen, const std::function<bool(int)>& matches) {
  PixelBounds bounds;
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) {
      if (!matches(screen.pixels()[y * Screen::kWidth + x])) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.right = std::max(bounds.right, x);
      bounds.top = std::min(bounds.top, y);
      bounds.bottom = std::max(bounds.bottom, y);
    }
  }
  return bounds;
}

inline int colourAt(const Screen& screen, int x, int y) { return screen.pixelAt(x, y); }

}  // namespace zeva::scenetest
