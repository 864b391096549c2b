#pragma once

#include <cstdint>

#include "machine/backend.h"
#include "machine/game_clock.h"
#include "machine/keyboard.h"
#include "machine/random_source.h"
#include "machine/screen.h"
#include "machine/speaker.h"

namespace zeva {

// The machine's one door to its back end: the keyboard, the speaker and the clock call
// through it. It hands the frame over first whenever the screen changed, and tells a
// wait for a key that nothing was sounded since the last read.
class BackendLink final : public Stage {
 public:
  BackendLink(Backend& backend, const Screen& screen) : Stage(backend), screen_(screen) {}

  void waitUntil(double units) override;
  void pollKeys(KeyBuffer& keys, PollState state) override;
  void queueSound(double start, int frequency, int units) override;
  void present() override;
  void silentAnimationStep() override;

 private:
  void handOverFrameIfChanged();

  const Screen& screen_;
  bool frameHandedOver_ = false;
  std::uint64_t revisionHandedOver_ = 0;
  bool soundedSinceRead_ = false;
};

// Everything the game draws, hears, reads and waits through, over one back end, which
// only the machine calls.
class Machine {
 public:
  Machine(Backend& backend, double startSecondsOfDay)
      : link_(backend, screen),
        keyboard(link_, screen),
        speaker(link_),
        clock(link_, startSecondsOfDay) {}
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // The back end's time, in Speaker units.
  double now() { return link_.now(); }
  // One step of an animation that sounds nothing (see Backend::silentAnimationStep).
  void silentAnimationStep() { link_.silentAnimationStep(); }
  // The run is over: the back end shows the screen as it stands, at once.
  void present() { link_.present(); }

  Screen screen;

 private:
  BackendLink link_;  // after the screen, before the parts that call through it

 public:
  Keyboard keyboard;
  Speaker speaker;
  GameClock clock;
  RandomSource random;
};

}  // namespace zeva
