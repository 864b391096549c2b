#pragma once

#include <memory>

#include "platform/backend.h"

namespace zeva {

class Screen;
class Speaker;

struct SdlOptions {
  bool fullscreen = true;
  bool sound = true;
  int scale = 0;  // the window's whole scale factor; 0 for the largest that fits
};

// The real window, keyboard and square-wave speaker. Closing the window throws
// ProgramEnd(0) from the next call that handles events.
class SdlBackend : public Backend {
 public:
  explicit SdlBackend(SdlOptions options);
  ~SdlBackend() override;

  // The screen to present and the speaker whose activity marks the game as busy.
  void attach(const Screen& screen, const Speaker& speaker);

  double now() override;
  void waitUntil(double units) override;
  void pollKeys(Keyboard& keyboard, bool waiting) override;
  void queueSound(double start, int frequency, int units) override;
  void stopSound() override;
  void silentAnimationStep() override;

  // Present the frame now.
  void present();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeva
