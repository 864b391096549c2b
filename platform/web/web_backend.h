#pragma once

#include <deque>
#include <memory>
#include <string>

#include "platform/backend.h"

namespace zeva {

class Screen;
class Speaker;

struct WebOptions {
  // Tests only: as under the headless runner, the page's time moves only by what the
  // game waits for, at once, and a key reaches the game only when it waits for one. The
  // same keys then give the same pixels and tones as a headless run with the same
  // --clock. The sounds are logged, not played.
  bool fixedClock = false;
};

// The browser: the canvas, keydown events and WebAudio, through the page's JavaScript
// bridge (platform/web/bridge.js). Waits give the browser its turn through Asyncify.
// Leaving the page throws ProgramEnd(0) from the next call.
class WebBackend : public Backend {
 public:
  explicit WebBackend(WebOptions options);
  ~WebBackend() override;

  // The screen to present and the speaker whose activity marks the game as busy.
  void attach(const Screen& screen, const Speaker& speaker);

  double now() override;
  void waitUntil(double units) override;
  void pollKeys(Keyboard& keyboard, bool waiting) override;
  void queueSound(double start, int frequency, int units) override;
  void stopSound() override;

  // Put the frame on the canvas now.
  void present();

  // From the page's keydown handler: the DOM key name ("a", "Enter", "ArrowUp") and
  // whether Alt is held. Returns true when the game takes the key, so that the page
  // keeps the browser from acting on it.
  static bool keyDown(const std::string& name, bool alt);
  static void pageClosed();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeva
