#pragma once

#include <SDL.h>

#include <span>

namespace zeva {

// The window's X connection, watched for what ends the game from outside: the window
// destroyed by another client, the connection closed by the server, SIGINT and SIGTERM.
// Xlib would otherwise end the program with status 1 on the first two, and a signal
// landing just before a sleep on the connection would go unseen until the next event.
// One window at a time; on other video drivers it watches nothing.
class DisplayWatch {
 public:
  explicit DisplayWatch(SDL_Window* window);
  ~DisplayWatch();
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  // Whether the connection is watched at all (the X11 driver).
  bool active() const { return display_ != nullptr; }
  // The window is destroyed, or the connection to the display is gone.
  bool windowGone() const { return windowGone_ || connectionLost_; }
  bool connectionLost() const { return connectionLost_; }

  // Sleeps until the connection has something to read, a signal arrives, one of `files`
  // is readable or `timeoutMilliseconds` pass (negative: no limit). The caller then
  // pumps SDL's events.
  void sleep(int timeoutMilliseconds, std::span<const int> files = {});
  // Looks at an X event SDL passes on (SDL_SYSWMEVENT): the window's destruction.
  void noteEvent(const SDL_Event& event);
  // Before the window is destroyed: settles the errors a gone window still draws.
  void settle();

 private:
  friend struct DisplayWatchHandlers;
  void* display_ = nullptr;  // Display*, kept out of this header
  unsigned long window_ = 0;
  bool windowGone_ = false;
  bool connectionLost_ = false;
};

}  // namespace zeva
