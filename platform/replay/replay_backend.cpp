#include "platform/replay/replay_backend.h"

#include <limits>

#include "platform/errors.h"

namespace zeva {

ReplayBackend::ReplayBackend(Recording recording, std::string fileName, Backend* player)
    : recording_(std::move(recording)),
      fileName_(std::move(fileName)),
      player_(player),
      windowKeys_(*this, standInScreen_) {
  // Readings before the first wait or keyboard read belong to step 0: the step
  // counter starts one before it and wraps to 0 here.
  step_ = std::numeric_limits<std::uint64_t>::max();
  beginStep(StepKind::Wait, nullptr);
}

void ReplayBackend::mismatch(const std::string& what) const {
  const int line = usedUp() ? recording_.lineAfterLast : recording_.events[next_].lineNumber;
  throw ReplayError(fileName_ + ":" + std::to_string(line) + ": " + what);
}

void ReplayBackend::endedFromOutside() {
  // The game is no longer replayed: what the program reads on its way out (the trace's
  // last time) is the last time of the replay.
  over_ = true;
  throw;
}

void ReplayBackend::endOfCutRecording() {
  over_ = true;
  throw ProgramEnd(0);
}

void ReplayBackend::beginStep(StepKind kind, Keyboard* keyboard) {
  ++step_;
  clockThisStep_ = false;
  while (!usedUp() && recording_.events[next_].step <= step_) {
    const RecordedEvent& event = recording_.events[next_];
    if (event.kind == RecordedEvent::Kind::End) {
      // The recorded game ended by itself after its steps up to this one.
      if (event.step < step_) mismatch("the game goes on where the recorded game had ended");
      break;
    }
    if (event.kind == RecordedEvent::Kind::Stop) {
      over_ = true;
      throw ProgramEnd(event.status);
    }
    if (event.kind == RecordedEvent::Kind::Keys) {
      if (kind != StepKind::KeyRead) {
        mismatch("keys where the game does not read the keyboard");
      }
      for (const std::string& key : event.keys) keyboard->press(key);
    }
    clock_ = static_cast<double>(event.clock) / kRecordedTicksPerUnit;
    clockThisStep_ = true;
    ++next_;
    // The window shows what the recorded run showed at that moment.
    if (player_ != nullptr) {
      try {
        player_->waitUntil(clock_);
      } catch (const ProgramEnd&) {
        endedFromOutside();
      }
    }
  }
}

double ReplayBackend::now() {
  if (clockThisStep_ || over_) return clock_;
  if (usedUp()) endOfCutRecording();
  mismatch("the game reads the clock where the recorded game did not");
}

void ReplayBackend::waitUntil(double /*units*/) { beginStep(StepKind::Wait, nullptr); }

void ReplayBackend::pollKeys(Keyboard& keyboard, bool waiting) {
  if (usedUp() && waiting) endOfCutRecording();
  beginStep(StepKind::KeyRead, &keyboard);
  if (player_ == nullptr) return;
  // The window goes on answering: it presents, and closing it ends the program.
  try {
    player_->pollKeys(windowKeys_, false);
    for (std::size_t i = 0; i < windowKeys_.pending(); ++i) {
      if (windowKeys_.pendingKey(i) == std::string(1, keys::kEscape)) throw ProgramEnd(0);
    }
  } catch (const ProgramEnd&) {
    endedFromOutside();
  }
  windowKeys_.clear();
}

void ReplayBackend::queueSound(double start, int frequency, int units) {
  if (player_ != nullptr) player_->queueSound(start, frequency, units);
}

void ReplayBackend::stopSound() {
  if (player_ != nullptr) player_->stopSound();
}

void ReplayBackend::silentAnimationStep() {
  if (player_ == nullptr) return;
  try {
    player_->silentAnimationStep();
  } catch (const ProgramEnd&) {
    endedFromOutside();
  }
}

void ReplayBackend::checkEndedHere() {
  over_ = true;
  if (usedUp()) return;  // a cut recording ends anywhere
  const RecordedEvent& event = recording_.events[next_];
  if (event.kind == RecordedEvent::Kind::End && event.step == step_) return;
  mismatch("the game has ended where the recorded game went on");
}

}  // namespace zeva
