#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "pilot/pilot.h"
#include "platform/backend.h"
#include "platform/keyboard.h"

namespace zeva {

struct Game;

// The computer at the keyboard, between the real back end and the game. While the game
// asks one of its soldiers for a key, it types that key into the keyboard buffer as a
// person would; the person's own keys then stop at the door, all but Esc. Everything
// else goes to the back end it wraps.
class PilotBackend : public Backend {
 public:
  // keyInterval: the least time between two typed keys, in Speaker units, so that a
  // person can follow the aim (0: as fast as the game reads them, as headless). The
  // pace is dropped while the sound is off.
  PilotBackend(Backend& inner, double keyInterval);

  void addPilot(const PilotSettings& settings);
  // The game whose state and picture the pilots read (only ever read), and the screen
  // whose changes tell the game's waits apart.
  void attach(const Game& game, Screen& screen);
  const std::vector<std::unique_ptr<Pilot>>& pilots() const { return pilots_; }

  double now() override { return inner_.now(); }
  void waitUntil(double units) override { inner_.waitUntil(units); }
  void pollKeys(Keyboard& keyboard, bool waiting) override;
  void queueSound(double start, int frequency, int units) override {
    inner_.queueSound(start, frequency, units);
  }
  void stopSound() override { inner_.stopSound(); }
  void silentAnimationStep() override { inner_.silentAnimationStep(); }

 private:
  // The keys the wrapped back end delivers land here first.
  class NoKeys : public Backend {
   public:
    double now() override { return 0; }
    void waitUntil(double) override {}
    void pollKeys(Keyboard&, bool) override {}
    void queueSound(double, int, int) override {}
    void stopSound() override {}
  };

  Pilot* pilotAsked();

  Backend& inner_;
  NoKeys noKeys_;
  std::optional<Keyboard> inbox_;
  double keyInterval_;
  double lastTyped_ = -std::numeric_limits<double>::infinity();
  const Game* game_ = nullptr;
  std::vector<std::unique_ptr<Pilot>> pilots_;
};

}  // namespace zeva
