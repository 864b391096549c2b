#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "backends/replay/recording_format.h"
#include "machine/backend.h"

namespace zeva {

// A recording still being written (a network game's stream): the replay reads it as it
// comes and replays a step only once a later line shows that the step is complete.
class LiveRecording {
 public:
  virtual ~LiveRecording() = default;
  // What the replay is about to do when it needs more lines.
  struct Need {
    std::uint64_t step = 0;
    bool keyRead = false;                            // a read of the keyboard (else a wait)
    bool waiting = false;                            // the game waits for a key there
    std::optional<int> soldierAsked = std::nullopt;  // at a read, whose key the game asks for
  };
  // Adds the lines that have come to `reader`, waiting for some, and returns true; false
  // once no more will come.
  virtual bool awaitLines(RecordingReader& reader, const Need& need) = 0;
  // The player's keys at a read (the window's), Esc left out: a guest sends them on.
  virtual void playerKeys(const KeyBuffer& /*keys*/) {}
};

// Where nothing plays (a replay headless): time is the latest time waited for, and no
// key ever comes.
class NoPlayer : public Backend {
 public:
  double now() override { return time_; }
  void waitUntil(double units) override { time_ = std::max(time_, units); }
  void pollKeys(KeyBuffer& /*keys*/, PollState /*state*/) override {}
  void queueSound(double /*start*/, int /*frequency*/, int /*units*/) override {}
  void stopSound() override {}

 private:
  double time_ = 0;
};

namespace replay_detail {
// Built before the stage that may stand over it.
struct StandInPlayer {
  NoPlayer noPlayer;
};
}  // namespace replay_detail

// Gives the game the clock readings and keys of a recording, step by step. With a
// back end that plays (the window), it sounds, shows and waits as the recorded run
// did, reading only the window's own events (Esc ends the replay); without one it
// runs at full speed, a stage over a NoPlayer. Where the game asks for something the recording does
// not have, it throws ReplayError naming the line; where the recorded program was ended from
// outside, ProgramEnd.
class ReplayBackend : private replay_detail::StandInPlayer, public Stage {
 public:
  ReplayBackend(Recording recording, std::string fileName, Backend* player = nullptr);
  // Replays `live`'s lines as they come; `reader` has read the settings already.
  ReplayBackend(RecordingReader& reader, LiveRecording& live, std::string fileName,
                Backend* player = nullptr);

  double now() override;
  void waitUntil(double units) override;
  void pollKeys(KeyBuffer& keys, PollState state) override;
  void silentAnimationStep() override;

  // The game has ended by itself: throws ReplayError unless the recorded game ended at
  // the same step. Later readings keep the last time.
  void checkEndedHere();

  // Asked at every step's start: the digest of the game state when a sortie starts
  // there, checked against the recording's.
  void setSortieDigest(std::function<std::optional<std::string>()> digest) {
    sortieDigest_ = std::move(digest);
  }

 private:
  enum class StepKind { Wait, KeyRead };
  // A live recording: waits until the next step is complete or no more lines will come.
  void awaitStep(StepKind kind, PollState state = {});
  void beginStep(StepKind kind, KeyBuffer* keys);
  Recording& recording() { return reader_ != nullptr ? reader_->recording() : recording_; }
  const Recording& recording() const {
    return reader_ != nullptr ? reader_->recording() : recording_;
  }
  [[noreturn]] void mismatch(const std::string& what) const;
  bool usedUp() const { return next_ >= recording().events.size(); }
  // The end of a recording that a killed program left: the replay stops here.
  [[noreturn]] void endOfCutRecording();
  // Called in a handler of the player's ProgramEnd: marks the replay over, rethrows.
  [[noreturn]] void endedFromOutside();

  Recording recording_;
  RecordingReader* reader_ = nullptr;
  LiveRecording* live_ = nullptr;
  bool liveOver_ = false;
  std::function<std::optional<std::string>()> sortieDigest_;
  std::string fileName_;
  std::size_t next_ = 0;  // the next event
  std::uint64_t step_ = 0;
  double clock_ = 0;
  std::int64_t ticks_ = 0;             // clock_ in recorded ticks
  std::optional<double> waitedUntil_;  // this step's wait; none at a keyboard read
  bool clockThisStep_ = false;
  bool over_ = false;
  // The window's keys go here and are dropped, Esc excepted.
  KeyBuffer windowKeys_;
};

}  // namespace zeva
