#pragma once

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "machine/errors.h"
#include "machine/frame.h"
#include "machine/key_buffer.h"

namespace zeva {

// Time is counted in Speaker units of 2048/1193182 s since program start.
inline constexpr double kUnitsPerSecond = 1193182.0 / 2048.0;

// How the game stands at a read of the keyboard.
struct PollState {
  // The previous read found nothing and nothing was drawn since: the game is waiting
  // for a key. A headless script, a recording and a replay count their steps by it.
  bool waiting = false;
  // Waiting, and nothing was sounded since the previous read either: nothing happens
  // until a key comes, so a back end in real time may sleep until one does, a stage's
  // work is due (stagesWorkAt) or wake() is called.
  bool idle = false;
  // The soldier whose key the game asks for, 1 or 2; none while anyone's key will do
  // (the title, the end menu, a dialog). A window with a game controller for each
  // soldier lets each one's keys through only in its soldier's time.
  std::optional<int> soldierAsked = std::nullopt;
};

using WakeClock = std::chrono::steady_clock;

class Stage;

// What differs between the real window, the page and the headless runner: everything
// a back end learns of the game comes through these calls. The Machine makes them while
// the game runs; the run's front end tells the title, and after the game lets the last
// tones sound and waits for a key. All come from one thread, wake() excepted.
// A back end that must end the program at once (its window closed) throws ProgramEnd
// from the next call that lets time pass (a wait, a read of the keyboard, a silent step).
class Backend {
 public:
  virtual ~Backend() = default;

  // The time since program start, in Speaker units; never less than it was before.
  virtual double now() = 0;
  // Returns once now() >= units, at once for a time gone by (a window: sleeps while
  // handling its events; headless: jumps).
  virtual void waitUntil(double units) = 0;
  // Called by every keyboard read before the buffer is looked at: deliver pending key
  // events into it.
  virtual void pollKeys(KeyBuffer& keys, PollState state) = 0;
  // The audio sink: one square wave (frequency > 0) or silence (frequency 0) of the
  // given length, played after everything handed over before it. `start` is when the
  // Speaker model starts it, in units: entries that touch in the model touch there.
  virtual void queueSound(double start, int frequency, int units) = 0;
  // Silence at once and drop everything queued.
  virtual void stopSound() = 0;
  // The screen as the game has drawn it. Handed over before a wait, a keyboard read or
  // a silent step whenever it changed since the last one (and before the first), and
  // before present(). The frame is readable during the call only: a back end that shows
  // it later keeps a copy. Headless runs need none.
  virtual void showFrame(const Frame& /*frame*/) {}
  // Show the last frame handed over at once: the run is over.
  virtual void present() {}
  // The game has drawn one step of an animation that sounds nothing and so never
  // waits: a window shows each such step for a moment, at a steady pace.
  virtual void silentAnimationStep() {}

  // Ends the back end's current or next sleep for a key at once: something came that a
  // stage above must look at (a line from the relay, a guest gone). Safe from any thread.
  virtual void wake() {}

  // The line that names this run to the person (a network game's room and seat, how it
  // ended): a back end with a title bar or a caption shows it; the others need not.
  virtual void showTitle(const std::string& /*title*/) {}

 protected:
  // The earliest work of the stages above this back end, on the steady clock: a back
  // end that sleeps for a key sleeps no longer than this.
  std::optional<WakeClock::time_point> stagesWorkAt() const;

 private:
  friend class Stage;
  // A stage registers with the back end it wraps, which passes it on down, so that the
  // back end that sleeps asks every stage above it.
  virtual void addStage(Stage& stage) { stages_.push_back(&stage); }
  virtual void removeStage(Stage& stage) { std::erase(stages_, &stage); }

  std::vector<Stage*> stages_;
};

// A back end between the machine and another back end, which it passes every call on
// to unless it has a part of its own in it: a stage overrides only the calls it changes,
// and reaches the back end below through inner(). Some stages have work of their own at a
// time (the computer's next key, lines to send): the back end that sleeps for a key asks
// every stage for it before each sleep, and a stage that has work when something
// arrives from another thread has that thread call wake().
class Stage : public Backend {
 public:
  explicit Stage(Backend& inner) : inner_(inner) { inner_.addStage(*this); }
  ~Stage() override { inner_.removeStage(*this); }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // When this stage next has work of its own, on the steady clock; none (as for most
  // stages): nothing until something arrives.
  virtual std::optional<WakeClock::time_point> nextWorkAt() { return std::nullopt; }

  double now() override { return inner_.now(); }
  void waitUntil(double units) override { inner_.waitUntil(units); }
  void pollKeys(KeyBuffer& keys, PollState state) override { inner_.pollKeys(keys, state); }
  void queueSound(double start, int frequency, int units) override {
    inner_.queueSound(start, frequency, units);
  }
  void stopSound() override { inner_.stopSound(); }
  void showFrame(const Frame& frame) override { inner_.showFrame(frame); }
  void present() override { inner_.present(); }
  void silentAnimationStep() override { inner_.silentAnimationStep(); }
  void wake() final { inner_.wake(); }
  void showTitle(const std::string& title) override { inner_.showTitle(title); }

 protected:
  // The back end this stage passes calls on to.
  Backend& inner() { return inner_; }

 private:
  void addStage(Stage& stage) final { inner_.addStage(stage); }
  void removeStage(Stage& stage) final { inner_.removeStage(stage); }

  Backend& inner_;
};

inline std::optional<WakeClock::time_point> Backend::stagesWorkAt() const {
  std::optional<WakeClock::time_point> earliest;
  for (Stage* stage : stages_) {
    if (const auto due = stage->nextWorkAt()) earliest = earliest ? std::min(*earliest, *due) : due;
  }
  return earliest;
}

}  // namespace zeva
