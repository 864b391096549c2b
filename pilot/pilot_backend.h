#pragma once

#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "machine/backend.h"
#include "pilot/pilot.h"

namespace zeva {

struct Game;

// The computer at the keyboard, between the real back end and the game. While the game
// asks one of its soldiers for a key, it types that key into the keyboard buffer as a
// person would; the person's own keys then stop at the door, all but Esc. Everything
// else goes to the back end it wraps.
class PilotBackend : public Stage {
 public:
  // keyInterval: the least time between two typed keys, in Speaker units, so that a
  // person can follow the aim (0: as fast as the game reads them, as headless). The
  // pace is dropped while the sound is off.
  PilotBackend(Backend& inner, double keyInterval);

  void addPilot(const PilotSettings& settings);
  // A pilot that stands in for a person who is away flies only while this says so; when
  // it takes over, it starts its work over from the game as it stands.
  void setFlying(SoldierNumber soldier, bool flying);
  // The game whose state and picture the pilots read (only ever read).
  void attach(const Game& game);
  const std::vector<std::unique_ptr<Pilot>>& pilots() const { return pilots_; }

  void pollKeys(KeyBuffer& keys, PollState state) override;
  // The computer's next key at a person's pace, while it has one to type.
  std::optional<WakeClock::time_point> nextWorkAt() override;

 private:
  Pilot* pilotAsked();
  std::size_t flyingPilots() const;

  Backend& inner_;
  KeyBuffer inbox_;  // the keys the wrapped back end delivers land here first
  double keyInterval_;
  double lastTyped_ = -std::numeric_limits<double>::infinity();
  bool keyHeldBack_ = false;  // the last read had a key to type, not yet due
  const Game* game_ = nullptr;
  std::vector<std::unique_ptr<Pilot>> pilots_;
  std::array<bool, 2> grounded_{};
};

}  // namespace zeva
