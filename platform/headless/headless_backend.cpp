/*
 * Feeds the game keys from a script on a virtual clock that jumps instead of sleeping. A poll
 * first looks for an armed deadline that has passed; failing that, a poll at a wait runs commands
 * until one presses a key. The position is next_ plus the presses already made in pressed_, and
 * finishCommand moves it on and arms the next deadline.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <string>

#include "platform/errors.h"
#include "platform/keyboard.h"

namespace zeva {

HeadlessBackend::HeadlessBackend(Script script) : script_(std::move(script)) {
  // An `after` on the first line counts from the start of the run.
  armIfAfter();
}

void HeadlessBackend::waitUntil(double units) { now_ = std::max(now_, units); }

void HeadlessBackend::pollKeys(Keyboard& keyboard, bool waiting) {
  // A key that is due is pressed even when the game is not waiting.
  if (afterDeadline_ && now_ >= *afterDeadline_) {
    pressArmedKey(keyboard);
    return;
  }
  if (waiting) deliverAtWait(keyboard);
}

void HeadlessBackend::queueSound(double, int, int) { ++soundsQueued_; }

void HeadlessBackend::stopSound() { ++soundStops_; }

bool HeadlessBackend::scriptUsedUp() const { return next_ >= script_.endPosition(); }

void HeadlessBackend::deliverAtWait(Keyboard& keyboard) {
  for (;;) {
    if (afterDeadline_) {
      // Nothing happens in between, so the moment may as well be now.
      now_ = std::max(now_, *afterDeadline_);
      pressArmedKey(keyboard);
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
        // One press a call: with 3 presses, pressed_ reaches 3 on the third and the command is
        // finished.
        keyboard.press(std::string(command.keyOfPress(pressed_++)));
        if (pressed_ == command.presses()) finishCommand(command);
        return;
      case Script::Kind::Burst:
        for (const auto key : command.burstKeys()) keyboard.press(std::string(key));
        finishCommand(command);
        return;
    }
  }
}

void HeadlessBackend::pressArmedKey(Keyboard& keyboard) {
  // Cleared first, since finishCommand may arm the next command's deadline.
  afterDeadline_.reset();
  const Script::Command command = script_.commandAt(next_);
  keyboard.press(std::string(command.keyOfPress(pressed_++)));
  if (pressed_ == command.presses()) finishCommand(command);
}

void HeadlessBackend::finishCommand(const Script::Command& command) {
  // Moved before armIfAfter, which looks at the new command. Its deadline counts from now_: a wait
  // of 100 begun at 200, then an `after` of 50, gives 350.
  next_ = command.next;
  pressed_ = 0;
  armIfAfter();
}

void HeadlessBackend::armIfAfter() {
  if (scriptUsedUp()) return;
  const Script::Command command = script_.commandAt(next_);
  if (command.after) afterDeadline_ = now_ + *command.after;
}

}  // namespace zeva
