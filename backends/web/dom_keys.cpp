#include "backends/web/dom_keys.h"

#include <optional>
#include <utility>

#include "machine/codepage.h"
#include "machine/key_names.h"

namespace zeva {

namespace {

// The single code point of a one-character UTF-8 text, or nothing.
std::optional<char32_t> singleCodePoint(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t position = 0;
  const std::optional<char32_t> codePoint = decodeUtf8(text, position);
  if (position != text.size()) return std::nullopt;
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
  if (auto named = keyFromStandardName(name)) return *std::move(named);
  return typedKey(name);
}

}  // namespace zeva
