/*
 * Checks that text becomes a quoted JSON string, with UTF-8 letters left as they are.
 */
#include "machine/json_string.h"

#include <gtest/gtest.h>

#include <string>

namespace zeva {
namespace {

TEST(JsonString, EscapesQuotesBackslashesAndControlBytes) {
  EXPECT_EQ(jsonString("plain"), "\"plain\"");
  EXPECT_EQ(jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(jsonString(std::string("\r\n\t\x01\x7f", 5)), "\"\\r\\n\\t\\u0001\\u007f\"");
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  EXPECT_EQ(jsonString(std::string("\0", 1)), "\"\\u0000\"");
  EXPECT_EQ(jsonString("\xC3\xA7"), "\"\xC3\xA7\"");
}

}  // namespace
}  // namespace zeva
