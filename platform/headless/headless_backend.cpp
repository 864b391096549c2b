#include "platform/headless/headless_backend.h"

#include "platform/errors.h"
#include "platform/keyboard.h"
// STUB: to be written.
namespace zeva {
HeadlessBackend::HeadlessBackend(std::vector<ScriptLine> script) : script_(std::move(script)) {}
void HeadlessBackend::waitUntil(double units) {
  if (units > now_) now_ = units;
}
void HeadlessBackend::pollKeys(Keyboard&, bool) {}
void HeadlessBackend::queueSound(int, int) {}
void HeadlessBackend::stopSound() {}
bool HeadlessBackend::scriptUsedUp() const { return next_ >= script_.size(); }
void HeadlessBackend::deliverAtWait(Keyboard&) {}
}  // namespace zeva
