#pragma once

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/replay/recording_format.h"
#include "platform/screen.h"

namespace zeva {

// Gives the game the clock readings and keys of a recording, step by step. With a
// back end that plays (the window), it sounds, shows and waits as the recorded run
// did, reading only the window's own events (Esc ends the replay); without one it
// runs at full speed. Where the game asks for something the recording does not have,
// it throws ReplayError naming the line; where the recorded program was ended from
// outside, ProgramEnd.
class ReplayBackend : public Backend {
 public:
  ReplayBackend(Recording recording, std::string fileName, Backend* player = nullptr);

  double now() override;
  void waitUntil(double units) override;
  void pollKeys(Keyboard& keyboard, bool waiting) override;
  void queueSound(double start, int frequency, int units) override;
  void stopSound() override;
  void silentAnimationStep() override;

  // The game has ended by itself: throws ReplayError unless the recorded game ended at
  // the same step. Later readings keep the last time.
  void checkEndedHere();

 private:
  enum class StepKind { Wait, KeyRead };
  void beginStep(StepKind kind, Keyboard* keyboard);
  [[noreturn]] void mismatch(const std::string& what) const;
  bool usedUp() const { return next_ >= recording_.events.size(); }
  // The end of a recording that a killed program left: the replay stops here.
  [[noreturn]] void endOfCutRecording();
  // Called in a handler of the player's ProgramEnd: marks the replay over, rethrows.
  [[noreturn]] void endedFromOutside();

  Recording recording_;
  std::string fileName_;
  Backend* player_;
  std::size_t next_ = 0;  // the next event
  std::uint64_t step_ = 0;
  double clock_ = 0;
  bool clockThisStep_ = false;
  bool over_ = false;
  // The window's keys go here and are dropped, Esc excepted.
  Screen standInScreen_;
  Keyboard windowKeys_;
};

}  // namespace zeva
