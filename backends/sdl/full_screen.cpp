/*
 * Sizes a full-screen X11 window over its display when the X server reports another size, and
 * tells the caller whether it did.
 */
#include "backends/sdl/full_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace zeva {

bool coverDisplayIfFullScreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  SDL_Rect display{};
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display) != 0) return false;
  XWindowAttributes real{};
  // Asks the server, not SDL, for the size: a window still 640 x 480 on a 1920 x 1080 display is
  // moved and enlarged, one already 1920 x 1080 is left alone.
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &real) == 0) return false;
  if (real.width == display.w && real.height == display.h) return false;
  XMoveResizeWindow(info.info.x11.display, info.info.x11.window, display.x, display.y,
                    static_cast<unsigned>(display.w), static_cast<unsigned>(display.h));
  XRaiseWindow(info.info.x11.display, info.info.x11.window);
  XFlush(info.info.x11.display);
  return true;
#else
  (void)window;
  return false;
#endif
}

}  // namespace zeva
