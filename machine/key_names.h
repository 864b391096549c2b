#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeva {

// Key names as scripts and traces write them: one printable character (written in
// UTF-8, shown in code page 437), or enter, esc, space, backspace, tab, up, down, left,
// right, insert, delete, home, end, pageup, pagedown, f1 .. f10.
std::optional<std::string> keyFromName(std::string_view name);
// The name of a key string as the Keyboard returns it; keys no script can name are
// written as their codes ("code-0-30").
std::string nameOfKey(std::string_view key);

}  // namespace zeva
