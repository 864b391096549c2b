#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/sdl/beyond_sdl.h"

namespace zeva {

// A key pressed on a pad, and whose time it may reach the game in.
struct PadKey {
  std::string key;
  int soldier = 0;  // 1 or 2; 0 in anyone's time
};

// The game controllers in the standard layout, pressing the keys the game takes. One pad
// plays whoever's time it is; with two, the first opened plays soldier 1, the second
// soldier 2. A held D-pad repeats like a held key.
class Gamepads {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens SDL's game controller support; without it, no pad plays.
  Gamepads();
  ~Gamepads();
  Gamepads(const Gamepads&) = delete;
  Gamepads& operator=(const Gamepads&) = delete;

  // Reads the pads into SDL's events: their automatic update would turn every sleep on
  // the display into a poll once a pad is attached.
  void update();
  // Handles a controller event, adding the keys it presses.
  void handle(const SDL_Event& event, Clock::time_point now, std::vector<PadKey>& keys);
  // Adds the repeats of held D-pad buttons that are due by now.
  void repeat(Clock::time_point now, std::vector<PadKey>& keys);
  // When the next repeat is due, while a D-pad button is held.
  std::optional<Clock::time_point> nextRepeat() const;
  // Files that become readable when a pad has news or one is plugged in, to sleep on;
  // drainFiles() after a sleep reads our copies of their news.
  std::vector<int> files() const;
  void drainFiles();

 private:
  struct CloseController {
    void operator()(SDL_GameController* controller) const { SDL_GameControllerClose(controller); }
  };
  struct Pad {
    std::unique_ptr<SDL_GameController, CloseController> controller;
    SDL_JoystickID id = -1;
    WatchedFile file;                              // our own reader of the pad's device
    std::optional<SDL_GameControllerButton> held;  // the D-pad button repeating
    Clock::time_point nextRepeat{};
  };

  void open(int deviceIndex);
  void close(SDL_JoystickID id);
  void press(const Pad& pad, SDL_GameControllerButton button, std::vector<PadKey>& keys) const;
  int soldierOf(const Pad& pad) const;

  bool initialised_ = false;
  std::vector<Pad> pads_;
  WatchedFile hotplugFile_;
};

}  // namespace zeva
