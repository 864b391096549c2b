#include "pilot/pilot_backend.h"

#include "pilot/key_request.h"
#include "state/game.h"

namespace zeva {

PilotBackend::PilotBackend(Backend& inner, double keyInterval)
    : inner_(inner), keyInterval_(keyInterval) {}

void PilotBackend::attach(const Game& game, Screen& screen) {
  game_ = &game;
  inbox_.emplace(noKeys_, screen);
}

void PilotBackend::addPilot(const PilotSettings& settings) {
  pilots_.push_back(std::make_unique<Pilot>(settings));
}

Pilot* PilotBackend::pilotAsked() {
  const KeyRequest request = keyRequestOf(*game_);
  for (const auto& pilot : pilots_) pilot->observe(request);
  if (request.ask == Ask::Nothing) return nullptr;
  for (const auto& pilot : pilots_) {
    if (request.soldier == pilot->soldier()) return pilot.get();
  }
  // The title and the end menu belong to no soldier: the computer answers them only
  // when it flies both.
  if (!request.soldier && pilots_.size() == 2) return pilots_.front().get();
  return nullptr;
}

void PilotBackend::pollKeys(Keyboard& keyboard, bool waiting) {
  if (!inbox_) {
    inner_.pollKeys(keyboard, waiting);
    return;
  }
  Pilot* pilot = pilotAsked();
  std::string key;
  if (pilot != nullptr && keyboard.pending() == 0) {
    const bool soundOn = game_->battle.soundFactor != 0;
    const bool due = !waiting || !soundOn || inner_.now() >= lastTyped_ + keyInterval_;
    if (due) key = pilot->keyAt(*game_, waiting);
  }
  // A wait the pilot answers is no wait for the back end: a script keeps its keys.
  inner_.pollKeys(*inbox_, waiting && key.empty());
  const bool demo = pilots_.size() == 2;
  while (inbox_->pending() > 0) {
    const std::string person = inbox_->pollKey();
    const bool escape = keys::lastChar(person) == keys::kEscape;
    // Esc may fall on a read that drops it; the pilots then press it themselves. In a
    // person's own time it means only what the game makes of it.
    if (escape && (pilot != nullptr || demo)) {
      for (const auto& each : pilots_) each->leave();
    }
    // A demo takes nothing else from the person.
    if (escape || (pilot == nullptr && !demo)) keyboard.press(person);
  }
  if (!key.empty() && keyboard.pending() == 0) {
    keyboard.press(key);
    if (waiting) lastTyped_ = inner_.now();
  }
}

}  // namespace zeva
