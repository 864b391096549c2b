#include "backends/replay/replay_backend.h"

#include <algorithm>
#include <limits>

#include "machine/errors.h"

namespace zeva {

ReplayBackend::ReplayBackend(Recording recording, std::string fileName, Backend* player)
    : Stage(player != nullptr ? *player : noPlayer),
      recording_(std::move(recording)),
      fileName_(std::move(fileName)) {
  // Readings before the first wait or keyboard read belong to step 0: the step
  // counter starts one before it and wraps to 0 here.
  step_ = std::numeric_limits<std::uint64_t>::max();
  beginStep(StepKind::Wait, nullptr);
}

ReplayBackend::ReplayBackend(RecordingReader& reader, LiveRecording& live, std::string fileName,
                             Backend* player)
    : Stage(player != nullptr ? *player : noPlayer),
      reader_(&reader),
      live_(&live),
      fileName_(std::move(fileName)) {
  step_ = std::numeric_limits<std::uint64_t>::max();
  awaitStep(StepKind::Wait);
  beginStep(StepKind::Wait, nullptr);
}

void ReplayBackend::awaitStep(StepKind kind, PollState state) {
  if (live_ == nullptr) return;
  const std::uint64_t step = step_ + 1;
  const auto& events = recording().events;
  while (!liveOver_ && !reader_->ended() && (events.empty() || events.back().step <= step)) {
    if (!live_->awaitLines(*reader_, {.step = step,
                                      .keyRead = kind == StepKind::KeyRead,
                                      .waiting = state.waiting,
                                      .soldierAsked = state.soldierAsked})) {
      liveOver_ = true;
    }
  }
  // A stream cut off halfway (the host gone, the connection lost) ends before the first
  // step it cannot vouch for, as a cut recording does, never in a game replayed wrong.
  if (liveOver_ && step_ != std::numeric_limits<std::uint64_t>::max() && !reader_->ended() &&
      (events.empty() || events.back().step <= step)) {
    endOfCutRecording();
  }
}

void ReplayBackend::mismatch(const std::string& what) const {
  const int line = usedUp() ? recording().lineAfterLast : recording().events[next_].lineNumber;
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

void ReplayBackend::beginStep(StepKind kind, KeyBuffer* keys) {
  ++step_;
  clockThisStep_ = false;
  std::optional<std::string> digest;
  if (sortieDigest_) digest = sortieDigest_();
  bool digestSeen = false;
  while (!usedUp() && recording().events[next_].step <= step_) {
    const RecordedEvent& event = recording().events[next_];
    if (event.kind == RecordedEvent::Kind::Digest) {
      if (event.step < step_ || !digest) {
        mismatch("a sortie starts here in the recorded game, not in this one");
      }
      if (*digest != event.digest) {
        mismatch("the game state at this sortie's start differs from the recorded game's");
      }
      digestSeen = true;
      ++next_;
      continue;
    }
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
      for (const std::string& key : event.keys) keys->press(key);
    }
    ticks_ = event.clock;
    clock_ = static_cast<double>(event.clock) / kRecordedTicksPerUnit;
    clockThisStep_ = true;
    ++next_;
    // The window shows what the recorded run showed at that moment.
    try {
      inner().waitUntil(clock_);
    } catch (const ProgramEnd&) {
      endedFromOutside();
    }
  }
  // Recordings that name their build carry a digest at every sortie's start.
  if (digest && !digestSeen && !recording().header.rules.empty() && !usedUp()) {
    mismatch("a sortie starts here where the recorded game's did not");
  }
}

double ReplayBackend::now() {
  if (clockThisStep_ || over_) return clock_;
  // A step is complete once a later line has come; the killed program's last is not.
  if (usedUp()) endOfCutRecording();
  if (recording().header.format < 2) {
    mismatch("the game reads the clock where the recorded game did not");
  }
  ticks_ = derivedReading(ticks_, waitedUntil_);
  clock_ = static_cast<double>(ticks_) / kRecordedTicksPerUnit;
  clockThisStep_ = true;
  return clock_;
}

void ReplayBackend::waitUntil(double units) {
  awaitStep(StepKind::Wait);
  beginStep(StepKind::Wait, nullptr);
  waitedUntil_ = units;
  // A step without a reading waited as long in the recorded run: the window does too.
  if (!clockThisStep_ && recording().header.format >= 2) {
    try {
      inner().waitUntil(std::max(clock_, units));
    } catch (const ProgramEnd&) {
      endedFromOutside();
    }
  }
}

void ReplayBackend::pollKeys(KeyBuffer& buffer, PollState state) {
  awaitStep(StepKind::KeyRead, state);
  if (usedUp() && state.waiting) endOfCutRecording();
  beginStep(StepKind::KeyRead, &buffer);
  waitedUntil_.reset();
  // The window goes on answering: it presents, and closing it ends the program.
  try {
    inner().pollKeys(windowKeys_, PollState{.soldierAsked = state.soldierAsked});
    for (std::size_t i = 0; i < windowKeys_.pending(); ++i) {
      if (windowKeys_.at(i) == std::string(1, keys::kEscape)) throw ProgramEnd(0);
    }
    if (live_ != nullptr && windowKeys_.pending() > 0) live_->playerKeys(windowKeys_);
  } catch (const ProgramEnd&) {
    endedFromOutside();
  }
  windowKeys_.clear();
}

void ReplayBackend::silentAnimationStep() {
  try {
    inner().silentAnimationStep();
  } catch (const ProgramEnd&) {
    endedFromOutside();
  }
}

void ReplayBackend::checkEndedHere() {
  over_ = true;
  if (usedUp()) return;  // a cut recording ends anywhere
  const RecordedEvent& event = recording().events[next_];
  if (event.kind == RecordedEvent::Kind::End && event.step == step_) return;
  mismatch("the game has ended where the recorded game went on");
}

}  // namespace zeva
