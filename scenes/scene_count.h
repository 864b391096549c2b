#pragma once

namespace zeva {

// The battlefields are numbered 1..kSceneCount; an option or a recording naming
// another is refused.
inline constexpr int kSceneCount = 9;

}  // namespace zeva
