#pragma once

#include <SDL.h>

#include <span>

// What the window needs of the system that SDL gives no way to do. The X11 and Linux
// version is beyond_sdl/x11_linux.cpp; elsewhere beyond_sdl/portable.cpp does without
// each piece, and the window then works as SDL alone lets it.

namespace zeva {

// While one lives, standard error goes nowhere. The display and audio libraries SDL
// loads print their own complaints while SDL probes them, and SDL cannot hush them; the
// player gets one line from us instead.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// Whether the kernel offers a direct rendering device. SDL tells whether a renderer is
// accelerated only once it has created one, and by then Mesa's software rasteriser has
// started a thread per core and mapped LLVM.
bool gpuPresent();

// On a bare X server (no window manager) a full-screen request reaches nobody: SDL
// believes the window covers the display while it keeps its old size, and the picture
// is cut. There the window is moved and sized over the display by hand, which SDL does
// not do for a window it believes is full screen. True when it had to: the picture
// must then be drawn anew.
bool coverDisplayIfFullScreen(SDL_Window* window);

// A descriptor the sleep on the display connection watches beside it: SDL sleeps only
// on its own queue, which it fills by polling, so what should end the sleep must be a
// file. Empty (-1) where there is none.
class WatchedFile {
 public:
  WatchedFile() = default;
  // Readable whenever another thread calls signal(): SDL's pushed events would not end
  // a sleep on the display connection.
  static WatchedFile wakeUp();
  // Readable when a device appears in or leaves /dev/input: SDL learns of a pad plugged
  // in only by polling for it.
  static WatchedFile inputDeviceChanges();
  // Our own reader of a pad's device, readable when the pad has news: SDL reads pads
  // only when asked to, or by polling them itself.
  static WatchedFile readerOf(const char* devicePath);

  ~WatchedFile();
  WatchedFile(WatchedFile&& other) noexcept;
  WatchedFile& operator=(WatchedFile&& other) noexcept;

  int descriptor() const { return descriptor_; }
  // Makes it readable; safe from any thread. Only a wake-up file takes it.
  void signal() const;
  // Reads what made it readable, so that the next sleep sleeps.
  void drain() const;

 private:
  explicit WatchedFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

// The window's X connection, watched for what ends the game from outside: the window
// destroyed by another client, the connection closed by the server, SIGINT and SIGTERM.
// Xlib would otherwise end the program with status 1 on the first two (SDL installs no
// handler for them), and a signal landing just before a sleep on the connection would go
// unseen until the next event. One window at a time; on other video drivers it watches
// nothing.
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
