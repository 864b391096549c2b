#pragma once

#include <string_view>

namespace zeva {

// The rules a recording names, so that one made under other rules is refused instead of
// played wrongly: the first 16 hex digits of the golden battle's trace digest. A change
// of the rules changes that trace, and the golden test fails until this follows it
// (tests/golden/check.sh --update writes both).
inline constexpr std::string_view kRulesVersion = "1f9fa05603982435";

}  // namespace zeva
