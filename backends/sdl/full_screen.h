#pragma once

struct SDL_Window;

namespace zeva {

// On a bare X server (no window manager) a full-screen request reaches nobody: SDL
// believes the window covers the display while it keeps its old size, and the
// picture is cut. There the window is moved and sized over the display by hand.
// True when it had to: the picture must then be drawn anew.
bool coverDisplayIfFullScreen(SDL_Window* window);

}  // namespace zeva
