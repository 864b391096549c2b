#pragma once

#include <string>
#include <string_view>

namespace zeva {

// A JSON string literal of UTF-8 text, quotes included: quote and backslash escaped,
// newline, return and tab by their short forms, every other control byte and DEL as
// \u00XX. The trace and the state files write their texts through it.
std::string jsonString(std::string_view utf8);

}  // namespace zeva
