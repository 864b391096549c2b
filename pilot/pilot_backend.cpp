#include "pilot/pilot_backend.h"

#include <algorithm>
#include <chrono>

#include "game/game.h"
#include "pilot/key_request.h"

namespace zeva {

PilotBackend::PilotBackend(Backend& inner, double keyInterval)
    : Stage(inner), inner_(inner), keyInterval_(keyInterval) {}

std::optional<WakeClock::time_point> PilotBackend::nextWorkAt() {
  if (!keyHeldBack_) return std::nullopt;
  const double seconds = (lastTyped_ + keyInterval_ - inner_.now()) / kUnitsPerSecond;
  return WakeClock::now() + std::chrono::duration_cast<WakeClock::duration>(
                                std::chrono::duration<double>(std::max(seconds, 0.0)));
}

void PilotBackend::attach(const Game& game) { game_ = &game; }

void PilotBackend::addPilot(const PilotSettings& settings) {
  pilots_.push_back(std::make_unique<Pilot>(settings));
}

void PilotBackend::setFlying(SoldierNumber soldier, bool flying) {
  bool& grounded = grounded_[soldier.index()];
  if (grounded == !flying) return;
  grounded = !flying;
  if (!flying) return;
  for (const auto& pilot : pilots_) {
    if (pilot->soldier() == soldier) pilot->startOver();
  }
}

std::size_t PilotBackend::flyingPilots() const {
  std::size_t flying = 0;
  for (const auto& pilot : pilots_) flying += grounded_[pilot->soldier().index()] ? 0 : 1;
  return flying;
}

Pilot* PilotBackend::pilotAsked() {
  const KeyRequest request = keyRequestOf(*game_);
  for (const auto& pilot : pilots_) pilot->observe(request);
  if (request.ask == Ask::Nothing) return nullptr;
  for (const auto& pilot : pilots_) {
    if (request.soldier == pilot->soldier()) {
      return grounded_[pilot->soldier().index()] ? nullptr : pilot.get();
    }
  }
  // The title and the end menu belong to no soldier: the computer answers them only
  // when it flies both.
  if (!request.soldier && flyingPilots() == 2) return pilots_.front().get();
  return nullptr;
}

void PilotBackend::pollKeys(KeyBuffer& buffer, PollState state) {
  keyHeldBack_ = false;
  if (game_ == nullptr) {
    inner_.pollKeys(buffer, state);
    return;
  }
  const bool waiting = state.waiting;
  Pilot* pilot = pilotAsked();
  std::string key;
  keyHeldBack_ = false;
  if (pilot != nullptr && buffer.empty()) {
    const bool soundOn = game_->battle.soundFactor != 0;
    const bool due = !waiting || !soundOn || inner_.now() >= lastTyped_ + keyInterval_;
    if (due) key = pilot->keyAt(*game_, waiting);
    keyHeldBack_ = !due;
  }
  // A wait the pilot answers is no wait for the back end: a script keeps its keys.
  inner_.pollKeys(inbox_, {.waiting = waiting && key.empty(),
                           .idle = state.idle && key.empty(),
                           .soldierAsked = state.soldierAsked});
  const bool demo = flyingPilots() == 2;
  while (!inbox_.empty()) {
    const std::string person = inbox_.take();
    const bool escape = keys::lastChar(person) == keys::kEscape;
    // Esc may fall on a read that drops it; the pilots then press it themselves. In a
    // person's own time it means only what the game makes of it.
    if (escape && (pilot != nullptr || demo)) {
      for (const auto& each : pilots_) each->leave();
    }
    // A demo takes nothing else from the person.
    if (escape || (pilot == nullptr && !demo)) buffer.press(person);
  }
  if (!key.empty() && buffer.empty()) {
    buffer.press(key);
    if (waiting) lastTyped_ = inner_.now();
  }
}

}  // namespace zeva
