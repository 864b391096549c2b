#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
// STUB: to be written.
namespace zeva {
struct SdlBackend::Impl {};
SdlBackend::SdlBackend(SdlOptions) : impl_(std::make_unique<Impl>()) {}
SdlBackend::~SdlBackend() = default;
void SdlBackend::attach(const Screen&, const Speaker&) {}
double SdlBackend::now() { return SDL_GetTicks64() * 0.5826; }
void SdlBackend::waitUntil(double) {}
void SdlBackend::pollKeys(Keyboard&, bool) {}
void SdlBackend::queueSound(int, int) {}
void SdlBackend::stopSound() {}
void SdlBackend::present() {}
}  // namespace zeva
