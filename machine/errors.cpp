#include "machine/errors.h"

#include <cstdio>

#include "machine/codepage.h"

namespace zeva {

namespace {

// C0 and C1 control characters and DEL move the cursor or switch a terminal's mode.
bool isControl(char32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
}

}  // namespace

std::string printableLine(std::string_view text, std::size_t longest) {
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    if (line.size() >= longest) {
      line += "...";
      break;
    }
    const std::size_t start = at;
    const auto codePoint = decodeUtf8(text, at);
    if (codePoint && !isControl(*codePoint)) {
      line.append(text.substr(start, at - start));
      continue;
    }
    for (std::size_t i = start; i < at; ++i) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[i]));
      line += code;
    }
  }
  return line;
}

}  // namespace zeva
