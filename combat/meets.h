#pragma once

namespace zeva {

// What a shot or a falling bomb meets at the pixel under it: the screen is the
// collision map, and the colour there decides.
enum class Meets { Nothing, Enemy, Scenery, Paratrooper };

}  // namespace zeva
