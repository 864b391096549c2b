#include "platform/codepage.h"
// STUB: to be written.
namespace zeva {
std::string toCodePage437(std::string_view utf8) { return std::string(utf8); }
std::string fromCodePage437(std::string_view cp437) { return std::string(cp437); }
unsigned char codePointToCodePage437(char32_t c) { return c < 128 ? c : 0; }
}  // namespace zeva
