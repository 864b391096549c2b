#pragma once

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
  // until a key comes, so a back end in real time may sleep until one does.
  bool idle = false;
};

// What differs between the real window, the page and the headless runner: everything
// a back end learns of the game comes through these calls, made by the Machine alone.
// A back end that must end the program at once (its window closed) throws ProgramEnd
// from the next call that lets time pass.
class Backend {
 public:
  virtual ~Backend() = default;

  // The time since program start, in Speaker units.
  virtual double now() = 0;
  // Returns once now() >= units (SDL: sleeps while handling events; headless: jumps).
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
};

}  // namespace zeva
