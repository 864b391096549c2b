#pragma once

#include <memory>
#include <optional>
#include <string>

#include "machine/backend.h"

namespace zeva {

struct WebOptions {
  // Tests only: as under the headless runner, the page's time moves only by what the
  // game waits for, at once, and a key reaches the game only when it waits for one. The
  // same keys then give the same pixels and tones as a headless run with the same
  // --clock. The sounds are logged, not played.
  bool fixedClock = false;
};

// The browser: the canvas, keydown events and WebAudio, through the page's JavaScript
// bridge (backends/web/bridge.js). Waits give the browser its turn through Asyncify.
// Leaving the page throws ProgramEnd(0) from the next call.
class WebBackend : public Backend {
 public:
  explicit WebBackend(WebOptions options);
  ~WebBackend() override;

  double now() override;
  void waitUntil(double units) override;
  void pollKeys(KeyBuffer& keys, PollState state) override;
  void queueSound(double start, int frequency, int units) override;
  void stopSound() override;
  void showFrame(const Frame& frame) override;
  // Put the frame on the canvas now, when it is not there yet.
  void present() override;

  // From the page's keydown handler: the DOM key name ("a", "Enter", "ArrowUp") and
  // whether Alt is held. Returns true when the game takes the key, so that the page
  // keeps the browser from acting on it.
  static bool keyDown(const std::string& name, bool alt);
  static void pageClosed();
  // Whose keys the game asked for at its latest read of the keyboard (PollState's
  // soldierAsked): the page's gamepads, one a soldier, send only in their soldier's time.
  // None before the first read and once the back end is gone.
  static std::optional<int> soldierAsked();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zeva
