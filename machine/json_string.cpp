/*
 * Builds the literal in one pass over the bytes, copying those that need no escape, so multi-byte
 * UTF-8 characters pass through unchanged.
 */
#include "machine/json_string.h"

#include <cstdio>

namespace zeva {

std::string jsonString(std::string_view utf8) {
  std::string quoted = "\"";
  for (const char character : utf8) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the control test below;
    // unsigned, they are copied.
    const auto byte = static_cast<unsigned char>(character);
    switch (character) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\t':
        quoted += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
          quoted += escaped;
        } else {
          quoted += character;
        }
    }
  }
  return quoted + "\"";
}

}  // namespace zeva
