#pragma once

#include <string>
#include <string_view>

namespace zeva {

// A browser keydown's key name ("a", "ã", "Enter", "ArrowUp") as the key string the
// game reads, as the window turns its keys into them: printable characters in code
// page 437, the grey keys as character 0 plus the scan code. "" for a key the game
// does not take (Shift, "Dead", a character code page 437 lacks).
std::string keyFromDomName(std::string_view name);

}  // namespace zeva
