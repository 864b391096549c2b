/*
 * Feeds scripted keys to the game against a clock it moves itself. next_ and pressed_ mark how far
 * the script has come; finishing a command moves them on and arms the deadline of a timed key that
 * follows. A poll delivers a due key even when the game is not waiting; the rest of the script
 * advances only at waits.
 */
#include "backends/headless/headless_backend.h"

#include <algorithm>
#include <string>

#include "machine/errors.h"

namespace zeva {

HeadlessBackend::HeadlessBackend(Script script) : script_(std::move(script)) {
  // An `after` on the first line counts from the start of the run.
  armIfAfter();
}

// A moment already past changes nothing: at 50, waiting until 30 leaves the clock at 50.
void HeadlessBackend::waitUntil(double units) { now_ = std::max(now_, units); }

void HeadlessBackend::pollKeys(KeyBuffer& keys, PollState state) {
  if (afterDeadline_ && now_ >= *afterDeadline_) {
    pressArmedKey(keys);
    return;
  }
  if (state.waiting) deliverAtWait(keys);
}

void HeadlessBackend::queueSound(double, int, int) { ++soundsQueued_; }

void HeadlessBackend::stopSound() { ++soundStops_; }

bool HeadlessBackend::scriptUsedUp() const { return next_ >= script_.endPosition(); }

void HeadlessBackend::deliverAtWait(KeyBuffer& keys) {
  // Runs on until a key goes out or the script ends. Finishing a command may arm a deadline, so it
  // is tested on each turn.
  for (;;) {
    if (afterDeadline_) {
      // Nothing happens in between, so the moment may as well be now.
      now_ = std::max(now_, *afterDeadline_);
      pressArmedKey(keys);
      return;
    }
    if (scriptUsedUp()) throw ProgramEnd(0);
    const Script::Command command = script_.commandAt(next_);
    switch (command.kind) {
      case Script::Kind::Wait:
        now_ += command.units;
        finishCommand(command);
        break;
      case Script::Kind::Shot:
        if (writeScreenshot_) writeScreenshot_(std::string(command.text));
        finishCommand(command);
        break;
      case Script::Kind::State:
        if (writeState_) writeState_(std::string(command.text));
        finishCommand(command);
        break;
      case Script::Kind::Key:
      case Script::Kind::Type:
        // One press per poll: a line of 3 keys takes three calls, and the third finishes it.
        keys.press(std::string(command.keyOfPress(pressed_++)));
        if (pressed_ == command.presses()) finishCommand(command);
        return;
      case Script::Kind::Burst:
        for (const auto key : command.burstKeys()) keys.press(std::string(key));
        finishCommand(command);
        return;
    }
  }
}

void HeadlessBackend::pressArmedKey(KeyBuffer& keys) {
  // Reset first: finishCommand may arm the next deadline, which a later reset would wipe out.
  afterDeadline_.reset();
  const Script::Command command = script_.commandAt(next_);
  keys.press(std::string(command.keyOfPress(pressed_++)));
  if (pressed_ == command.presses()) finishCommand(command);
}

void HeadlessBackend::finishCommand(const Script::Command& command) {
  next_ = command.next;
  pressed_ = 0;
  armIfAfter();
}

void HeadlessBackend::armIfAfter() {
  if (scriptUsedUp()) return;
  const Script::Command command = script_.commandAt(next_);
  // Counts from the end of the previous command: finished at 40, an after of 5 is due at 45.
  if (command.after) afterDeadline_ = now_ + *command.after;
}

}  // namespace zeva
