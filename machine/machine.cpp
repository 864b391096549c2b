/*
 * Hands the picture over before the back end waits, polls keys, presents or steps an animation:
 * the first time in any case, later only if the screen's revision has changed.
 */
#include "machine/machine.h"

namespace zeva {

void BackendLink::handOverFrameIfChanged() {
  if (frameHandedOver_ && screen_.revision() == revisionHandedOver_) return;
  backend_.showFrame(screen_.frame());
  frameHandedOver_ = true;
  revisionHandedOver_ = screen_.revision();
}

void BackendLink::waitUntil(double units) {
  handOverFrameIfChanged();
  backend_.waitUntil(units);
}

void BackendLink::pollKeys(KeyBuffer& keys, PollState state) {
  handOverFrameIfChanged();
  // Read before the flag is cleared, so each poll judges only the sounds queued since the previous
  // one.
  state.idle = state.waiting && !soundedSinceRead_;
  soundedSinceRead_ = false;
  backend_.pollKeys(keys, state);
}

void BackendLink::queueSound(double start, int frequency, int units) {
  soundedSinceRead_ = true;
  backend_.queueSound(start, frequency, units);
}

void BackendLink::present() {
  handOverFrameIfChanged();
  backend_.present();
}

void BackendLink::silentAnimationStep() {
  handOverFrameIfChanged();
  backend_.silentAnimationStep();
}

}  // namespace zeva
