#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zeva {

// A key that has a name: as scripts and traces write it, as the standard key values
// name it (a browser's keydown, "Enter", "ArrowUp"), and as the Keyboard returns it.
struct NamedKey {
  std::string_view name;
  std::string_view standardName;
  std::string key;
};
// Every one of them; each front end maps its own keys onto these.
std::span<const NamedKey> namedKeys();

// Key names as scripts and traces write them: one printable character (written in
// UTF-8, shown in code page 437), or enter, esc, space, backspace, tab, up, down, left,
// right, insert, delete, home, end, pageup, pagedown, f1 .. f10.
std::optional<std::string> keyFromName(std::string_view name);
// The named key of a standard key value, or nothing.
std::optional<std::string> keyFromStandardName(std::string_view name);
// The name of a key string as the Keyboard returns it; keys no script can name are
// written as their codes ("code-0-30").
std::string nameOfKey(std::string_view key);

}  // namespace zeva
