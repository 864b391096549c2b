#pragma once

namespace zeva {

class Keyboard;

// What differs between the real window and the headless runner. Time is counted in
// Speaker units of 2048/1193182 s since program start.
class Backend {
 public:
  virtual ~Backend() = default;

  // The time since program start, in Speaker units.
  virtual double now() = 0;
  // Returns once now() >= units (SDL: sleeps while handling events; headless: jumps).
  virtual void waitUntil(double units) = 0;
  // Called by every keyboard read before the buffer is looked at: deliver pending key
  // events into the keyboard. `waiting` is true when the previous read found nothing
  // and nothing was drawn since: the game is waiting for a key.
  virtual void pollKeys(Keyboard& keyboard, bool waiting) = 0;
  // The audio sink: one square wave (frequency > 0) or silence (frequency 0) of the
  // given length, played after everything handed over before it. `start` is when the
  // Speaker model starts it, in units: entries that touch in the model touch there.
  virtual void queueSound(double start, int frequency, int units) = 0;
  // Silence at once and drop everything queued.
  virtual void stopSound() = 0;
  // The game has drawn one step of an animation that sounds nothing and so never
  // waits: a window shows each such step for a moment, at a steady pace.
  virtual void silentAnimationStep() {}
};

}  // namespace zeva
