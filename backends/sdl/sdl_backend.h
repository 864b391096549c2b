#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/backend.h"
#include "machine/diagnostics.h"

namespace zeva {

struct SdlOptions {
  bool fullscreen = true;
  bool sound = true;
  int scale = 0;  // the window's whole scale factor; 0 for the largest that fits
  // Whose time the game's keyboard read is in: 1 or 2, or 0 for anyone's. With two pads,
  // each pad's keys reach the game only in its soldier's time. Unset: anyone's.
  std::function<int()> soldierInTime = {};
  std::string title = "ZEVA";
  // A title that changes as the program goes (a network game's seat): shown when it does.
  std::shared_ptr<const std::string> liveTitle = nullptr;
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
