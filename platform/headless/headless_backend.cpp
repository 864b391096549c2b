#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <string>

#include "platform/errors.h"
#include "platform/keyboard.h"

namespace zeva {

HeadlessBackend::HeadlessBackend(std::vector<ScriptLine> script) : script_(std::move(script)) {
  for (std::size_t i = 0; i < script_.size(); ++i) {
    const auto kind = script_[i].kind;
    const bool pressesKeys = kind == ScriptLine::Kind::Key || kind == ScriptLine::Kind::Type ||
                             kind == ScriptLine::Kind::Burst;
    if (pressesKeys && (script_[i].keys.empty() || script_[i].presses() == 0)) {
      throw ScriptError("script line " + std::to_string(script_[i].lineNumber) + ": no keys");
    }
    if (kind == ScriptLine::Kind::After &&
        (i + 1 == script_.size() || script_[i + 1].kind != ScriptLine::Kind::Key)) {
      throw ScriptError("script line " + std::to_string(script_[i].lineNumber) +
                        ": after must be followed by a key line");
    }
  }
  // An `after` on the first line counts from the start of the run.
  armIfAfter();
}

void HeadlessBackend::waitUntil(double units) { now_ = std::max(now_, units); }

void HeadlessBackend::pollKeys(Keyboard& keyboard, bool waiting) {
  if (afterDeadline_ && now_ >= *afterDeadline_) {
    pressArmedKey(keyboard);
    return;
  }
  if (waiting) deliverAtWait(keyboard);
}

void HeadlessBackend::queueSound(double, int, int) { ++soundsQueued_; }

void HeadlessBackend::stopSound() { ++soundStops_; }

bool HeadlessBackend::scriptUsedUp() const { return next_ >= script_.size(); }

void HeadlessBackend::deliverAtWait(Keyboard& keyboard) {
  for (;;) {
    if (afterDeadline_) {
      // Nothing happens in between, so the moment may as well be now.
      now_ = std::max(now_, *afterDeadline_);
      pressArmedKey(keyboard);
      return;
    }
    if (next_ >= script_.size()) throw ProgramEnd(0);
    const ScriptLine& line = script_[next_];
    switch (line.kind) {
      case ScriptLine::Kind::Wait:
        now_ += line.units;
        finishLine();
        break;
      case ScriptLine::Kind::Shot:
        if (writeScreenshot_) writeScreenshot_(line.path);
        finishLine();
        break;
      case ScriptLine::Kind::State:
        if (writeState_) writeState_(line.path);
        finishLine();
        break;
      case ScriptLine::Kind::Key:
      case ScriptLine::Kind::Type:
        keyboard.press(line.keyOfPress(pressed_++));
        if (pressed_ == line.presses()) finishLine();
        return;
      case ScriptLine::Kind::Burst:
        for (const auto& key : line.keys) keyboard.press(key);
        finishLine();
        return;
      case ScriptLine::Kind::After:  // consumed by armIfAfter
        finishLine();
        break;
    }
  }
}

void HeadlessBackend::pressArmedKey(Keyboard& keyboard) {
  afterDeadline_.reset();
  const ScriptLine& line = script_[next_];
  keyboard.press(line.keyOfPress(pressed_++));
  if (pressed_ == line.presses()) finishLine();
}

void HeadlessBackend::finishLine() {
  ++next_;
  pressed_ = 0;
  armIfAfter();
}

void HeadlessBackend::armIfAfter() {
  if (next_ >= script_.size() || script_[next_].kind != ScriptLine::Kind::After) return;
  afterDeadline_ = now_ + script_[next_].units;
  ++next_;
}

}  // namespace zeva
