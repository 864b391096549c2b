/*
 * Translates between key strings and their script names, in both directions through one table.
 * Both lookups try the table first, then a single printable character; after that keyFromName
 * returns nothing, while nameOfKey spells out the byte codes.
 */
#include "machine/key_names.h"

#include <array>

#include "machine/codepage.h"
#include "machine/keyboard.h"

namespace zeva {

namespace {

struct NamedKey {
  std::string_view name;
  std::string key;
};

const std::array<NamedKey, 25>& namedKeys() {
  static const std::array<NamedKey, 25> table = {{
      {"enter", std::string(1, keys::kEnter)},
      {"esc", std::string(1, keys::kEscape)},
      {"space", " "},
      {"backspace", std::string(1, keys::kBackspace)},
      {"tab", std::string(1, keys::kTab)},
      {"up", keys::extended(keys::kUp)},
      {"down", keys::extended(keys::kDown)},
      {"left", keys::extended(keys::kLeft)},
      {"right", keys::extended(keys::kRight)},
      {"insert", keys::extended(keys::kInsert)},
      {"delete", keys::extended(keys::kDelete)},
      {"home", keys::extended(keys::kHome)},
      {"end", keys::extended(keys::kEnd)},
      {"pageup", keys::extended(keys::kPageUp)},
      {"pagedown", keys::extended(keys::kPageDown)},
      {"f1", keys::extended(keys::kF1)},
      {"f2", keys::extended(keys::kF1 + 1)},
      {"f3", keys::extended(keys::kF1 + 2)},
      {"f4", keys::extended(keys::kF1 + 3)},
      {"f5", keys::extended(keys::kF1 + 4)},
      {"f6", keys::extended(keys::kF1 + 5)},
      {"f7", keys::extended(keys::kF1 + 6)},
      {"f8", keys::extended(keys::kF1 + 7)},
      {"f9", keys::extended(keys::kF1 + 8)},
      {"f10", keys::extended(keys::kF1 + 9)},
  }};
  return table;
}

// A single code page 437 character that prints as itself in a script.
bool isPrintableByte(std::string_view key) {
  if (key.size() != 1) return false;
  const auto code = static_cast<unsigned char>(key[0]);
  // Space is left out because the table names it "space"; as a bare character it would be hard to
  // see in a script.
  return code > ' ' && code != 127;
}

}  // namespace

std::optional<std::string> keyFromName(std::string_view name) {
  for (const auto& named : namedKeys()) {
    if (named.name == name) return named.key;
  }
  // Taken only when it is one code page 437 character.
  std::string key = toCodePage437(name);
  // Converting back catches characters that only fell back to another: "ã" becomes "a", which
  // differs from the name, so it is refused. A longer unknown name such as "up2" fails the
  // one-byte test.
  if (key.empty() || !isPrintableByte(key) || fromCodePage437(key) != name) return std::nullopt;
  return key;
}

std::string nameOfKey(std::string_view key) {
  for (const auto& named : namedKeys()) {
    if (named.key == key) return std::string(named.name);
  }
  if (isPrintableByte(key)) return fromCodePage437(key);
  std::string name = "code";
  // Each byte is written as an unsigned decimal, so character 0 with scan code 30 gives
  // "code-0-30"; an empty key gives just "code".
  for (const char c : key) {
    name += '-';
    name += std::to_string(static_cast<unsigned char>(c));
  }
  return name;
}

}  // namespace zeva
