#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeva {

// The program's texts are written in UTF-8 and shown in code page 437. Characters
// that code page 437 lacks fall back to their base letter (ã -> a) or to '?'.
std::string toCodePage437(std::string_view utf8);

// The reverse, for traces and state files, which are UTF-8. Every byte becomes the
// character it shows on screen: 1 to 31 and 127 their graphic characters (smileys,
// arrows, the house), while 0 stays U+0000.
std::string fromCodePage437(std::string_view cp437);

// The code points of UTF-8 text; each malformed sequence stands as one '?'.
std::u32string codePointsOf(std::string_view utf8);

// The UTF-8 character at position, moving position past it; nothing for a malformed
// sequence (overlong, a surrogate, beyond U+10FFFF, cut short), and then position moves
// past its longest valid beginning, at least one byte.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& position);

// One UTF-8 character (a code point) as a code page 437 byte, or 0 when it has none.
// Letters that code page 437 lacks give their base letter (ã -> a).
unsigned char codePointToCodePage437(char32_t codePoint);

}  // namespace zeva
