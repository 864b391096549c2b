/*
 * Translates between key strings and their names through one table that both directions search
 * from the top, so what a script names and what a trace writes agree. Keys outside the table stand
 * for themselves when they are one printable code page 437 byte. Failing that, a name yields
 * nothing, while a key string is spelled out as its byte codes.
 */
#include "machine/key_names.h"

#include <array>

#include "machine/codepage.h"
#include "machine/keyboard.h"

namespace zeva {

namespace {

// Built on the first call and kept until the program ends, so spans and references to it stay
// valid. F keys count up from kF1: F10 is 59 + 9 = 68.
const std::array<NamedKey, 25>& namedKeyTable() {
  static const std::array<NamedKey, 25> table = {{
      {"enter", "Enter", std::string(1, keys::kEnter)},
      {"esc", "Escape", std::string(1, keys::kEscape)},
      {"space", " ", " "},
      {"backspace", "Backspace", std::string(1, keys::kBackspace)},
      {"tab", "Tab", std::string(1, keys::kTab)},
      {"up", "ArrowUp", keys::extended(keys::kUp)},
      {"down", "ArrowDown", keys::extended(keys::kDown)},
      {"left", "ArrowLeft", keys::extended(keys::kLeft)},
      {"right", "ArrowRight", keys::extended(keys::kRight)},
      {"insert", "Insert", keys::extended(keys::kInsert)},
      {"delete", "Delete", keys::extended(keys::kDelete)},
      {"home", "Home", keys::extended(keys::kHome)},
      {"end", "End", keys::extended(keys::kEnd)},
      {"pageup", "PageUp", keys::extended(keys::kPageUp)},
      {"pagedown", "PageDown", keys::extended(keys::kPageDown)},
      {"f1", "F1", keys::extended(keys::kF1)},
      {"f2", "F2", keys::extended(keys::kF1 + 1)},
      {"f3", "F3", keys::extended(keys::kF1 + 2)},
      {"f4", "F4", keys::extended(keys::kF1 + 3)},
      {"f5", "F5", keys::extended(keys::kF1 + 4)},
      {"f6", "F6", keys::extended(keys::kF1 + 5)},
      {"f7", "F7", keys::extended(keys::kF1 + 6)},
      {"f8", "F8", keys::extended(keys::kF1 + 7)},
      {"f9", "F9", keys::extended(keys::kF1 + 8)},
      {"f10", "F10", keys::extended(keys::kF1 + 9)},
  }};
  return table;
}

// A single code page 437 character that prints as itself in a script.
bool isPrintableByte(std::string_view key) {
  // Space is left out because the table names it; bytes 128 to 255 pass.
  if (key.size() != 1) return false;
  const auto code = static_cast<unsigned char>(key[0]);
  return code > ' ' && code != 127;
}

}  // namespace

std::span<const NamedKey> namedKeys() { return namedKeyTable(); }

std::optional<std::string> keyFromName(std::string_view name) {
  for (const auto& named : namedKeyTable()) {
    if (named.name == name) return named.key;
  }
  // Taken only when it is one code page 437 character.
  std::string key = toCodePage437(name);
  // Converting back catches fallbacks: "ã" becomes "a", which differs from the name, so it is
  // refused rather than taken as another key.
  if (key.empty() || !isPrintableByte(key) || fromCodePage437(key) != name) return std::nullopt;
  return key;
}

std::optional<std::string> keyFromStandardName(std::string_view name) {
  for (const auto& named : namedKeys()) {
    if (named.standardName == name) return named.key;
  }
  return std::nullopt;
}

std::string nameOfKey(std::string_view key) {
  for (const auto& named : namedKeyTable()) {
    if (named.key == key) return std::string(named.name);
  }
  if (isPrintableByte(key)) return fromCodePage437(key);
  std::string name = "code";
  // The unsigned cast keeps bytes above 127 from printing as negative numbers; an empty key gives
  // just "code".
  for (const char c : key) {
    name += '-';
    name += std::to_string(static_cast<unsigned char>(c));
  }
  return name;
}

}  // namespace zeva
