/*
 * Puts the current picture before the back end ahead of waits, key reads and silent steps, sending
 * it again only when the screen's revision has moved.
 */
#include "machine/machine.h"

namespace zeva {

void BackendLink::handOverFrameIfChanged() {
  // The flag gets the first frame sent whatever its revision.
  if (frameHandedOver_ && screen_.revision() == revisionHandedOver_) return;
  inner().showFrame(screen_.frame());
  frameHandedOver_ = true;
  revisionHandedOver_ = screen_.revision();
}

void BackendLink::waitUntil(double units) {
  handOverFrameIfChanged();
  inner().waitUntil(units);
}

void BackendLink::pollKeys(KeyBuffer& keys, PollState state) {
  handOverFrameIfChanged();
  // Worked out before the flag is cleared, so a sound counts against one read only.
  state.idle = state.waiting && !soundedSinceRead_;
  soundedSinceRead_ = false;
  inner().pollKeys(keys, state);
}

void BackendLink::queueSound(double start, int frequency, int units) {
  soundedSinceRead_ = true;
  inner().queueSound(start, frequency, units);
}

void BackendLink::present() {
  handOverFrameIfChanged();
  inner().present();
}

void BackendLink::silentAnimationStep() {
  handOverFrameIfChanged();
  inner().silentAnimationStep();
}

}  // namespace zeva
