#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace zeva {

// The number a whole text spells: nothing for an empty text, for anything before or after
// the number (a blank, a plus sign, a unit) and for a value beyond the type's range.
// Ranges of their own, and for a floating-point type "inf" and "nan", are the caller's to
// refuse. A floating-point type needs a library with from_chars for it; the page's lacks one.
template <typename Number>
std::optional<Number> numberFromText(std::string_view text) {
  Number value{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace zeva
