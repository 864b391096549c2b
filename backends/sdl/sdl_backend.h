#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/backend.h"
#include "machine/diagnostics.h"

namespace zeva {

struct SdlOptions {
  bool fullscreen = true;
  bool sound = true;
  int scale = 0;               // the window's whole scale factor; 0 for the largest that fits
  std::string title = "ZEVA";  // the title the window opens with
  // Where "no sound" and "no picture" are told.
  Diagnostics diagnostics = {};
};

// The real window, keyboard, game controllers and square-wave speaker. Closing the
// window, its destruction by another client or the loss of its display connection
// throws ProgramEnd(0) from the next call that handles events.
class SdlBackend : public Backend {
 public:
  explicit SdlBackend(SdlOptions options);
  ~SdlBackend() override;

  double now() override;
  void waitUntil(double units) override;
  void pollKeys(KeyBuffer& keys, PollState state) override;
  void queueSound(double start, int frequency, int units) override;
  void stopSound() override;
  void showFrame(const Frame& frame) override;
  // Present the frame now.
  void present() override;
  void silentAnimationStep() override;
  void wake() override;
  // Sets the window's title; in full screen it is written under the picture as well.
  void showTitle(const std::string& title) override;

  // What the audio device has, for tests: whether it opened, the entries it holds and
  // the samples it has rendered.
  struct SoundState {
    bool open = false;
    std::size_t entries = 0;
    std::uint64_t samplesRendered = 0;
  };
  SoundState soundState() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeva
