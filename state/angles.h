#pragma once

namespace zeva {

// The game turns degrees into radians with 6.283 for a full turn, not 2π: every jet's
// outline, the start of every shot and the clock's hands are shaped by it. The
// multiplication comes first, as the rounding of every drawing depends on it.
inline constexpr float kFullTurn = 6.283f;
inline float radiansOf(float degrees) { return degrees * kFullTurn / 360.0f; }

// The slope of a shot is reckoned with 3.14 for half a turn.
inline constexpr float kHalfTurn = 3.14f;

}  // namespace zeva
