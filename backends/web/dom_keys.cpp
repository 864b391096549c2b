#include "backends/web/dom_keys.h"

#include <optional>

#include "machine/codepage.h"
#include "machine/keyboard.h"

namespace zeva {

namespace {

struct KeyMapping {
  std::string_view name;  // the DOM key name
  int character;
  bool extended;  // character 0 followed by `character` as the scan code
};

constexpr KeyMapping kKeyMappings[] = {
    {"Enter", keys::kEnter, false},
    {"Escape", keys::kEscape, false},
    {"Backspace", keys::kBackspace, false},
    {"Tab", keys::kTab, false},
    {"ArrowUp", keys::kUp, true},
    {"ArrowDown", keys::kDown, true},
    {"ArrowLeft", keys::kLeft, true},
    {"ArrowRight", keys::kRight, true},
    {"Insert", keys::kInsert, true},
    {"Delete", keys::kDelete, true},
    {"Home", keys::kHome, true},
    {"End", keys::kEnd, true},
    {"PageUp", keys::kPageUp, true},
    {"PageDown", keys::kPageDown, true},
    {"F1", keys::kF1, true},
    {"F2", keys::kF1 + 1, true},
    {"F3", keys::kF1 + 2, true},
    {"F4", keys::kF1 + 3, true},
    {"F5", keys::kF1 + 4, true},
    {"F6", keys::kF1 + 5, true},
    {"F7", keys::kF1 + 6, true},
    {"F8", keys::kF1 + 7, true},
    {"F9", keys::kF1 + 8, true},
    {"F10", keys::kF1 + 9, true},
};

// The single code point of a one-character UTF-8 text, or nothing.
std::optional<char32_t> singleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  char32_t codePoint = lead;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    codePoint = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0x80) {
    return std::nullopt;
  }
  if (text.size() != length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    codePoint = (codePoint << 6) | (byte & 0x3F);
  }
  return codePoint;
}

// A typed character as the key string the game reads, or "" when it has none in
// code page 437.
std::string typedKey(std::string_view name) {
  const auto codePoint = singleCodePoint(name);
  if (!codePoint || *codePoint < 0x20 || *codePoint == 0x7F) return {};
  if (const unsigned char direct = codePointToCodePage437(*codePoint); direct != 0) {
    return std::string(1, static_cast<char>(direct));
  }
  // Letters that code page 437 lacks become their base letter (ã -> a).
  const std::string fallback = toCodePage437(name);
  if (fallback.size() != 1 || fallback[0] == '?') return {};
  return fallback;
}

}  // namespace

std::string keyFromDomName(std::string_view name) {
  for (const KeyMapping& mapping : kKeyMappings) {
    if (mapping.name != name) continue;
    return mapping.extended ? keys::extended(mapping.character)
                            : std::string(1, static_cast<char>(mapping.character));
  }
  return typedKey(name);
}

}  // namespace zeva
