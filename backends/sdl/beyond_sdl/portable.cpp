// Where neither X11 nor Linux is there, the window does as SDL alone lets it: its
// libraries may speak on standard error, the renderer is SDL's choice, a bare display's
// full screen is left to SDL, and a game waiting for a key sleeps on SDL's own queue in
// short steps (see sdl_backend.cpp).
#include "backends/sdl/beyond_sdl.h"

namespace zeva {

QuietStandardError::QuietStandardError() = default;
QuietStandardError::~QuietStandardError() = default;

bool gpuPresent() { return true; }

bool coverDisplayIfFullScreen(SDL_Window* /*window*/) { return false; }

WatchedFile WatchedFile::wakeUp() { return {}; }
WatchedFile WatchedFile::inputDeviceChanges() { return {}; }
WatchedFile WatchedFile::readerOf(const char* /*devicePath*/) { return {}; }
WatchedFile::~WatchedFile() = default;
WatchedFile::WatchedFile(WatchedFile&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}
WatchedFile& WatchedFile::operator=(WatchedFile&& other) noexcept {
  descriptor_ = other.descriptor_;
  other.descriptor_ = -1;
  return *this;
}
void WatchedFile::signal() const {}
void WatchedFile::drain() const {}

DisplayWatch::DisplayWatch(SDL_Window* /*window*/) {}
DisplayWatch::~DisplayWatch() = default;
void DisplayWatch::sleep(int /*timeoutMilliseconds*/, std::span<const int> /*files*/) {}
void DisplayWatch::noteEvent(const SDL_Event& /*event*/) {}
void DisplayWatch::settle() {}

}  // namespace zeva
