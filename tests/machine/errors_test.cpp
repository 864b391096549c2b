/*
 * Checks how arbitrary text is made into one printable line of limited length for error messages.
 * Readable characters pass unchanged, control characters and malformed bytes are spelled out as
 * codes, and long text is cut and ends in three dots.
 */
#include "machine/errors.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/codepage.h"

namespace zeva {
namespace {

// Relies on decodeUtf8 moving the position past the character it decodes; a malformed sequence
// gives no value and ends the loop.
bool isValidUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!decodeUtf8(text, at)) return false;
  }
  return true;
}

TEST(PrintableLine, ControlsAndBrokenUtf8BecomeCodes) {
  const struct {
    std::string text;
    std::string line;
  } cases[] = {
      {"plain ç and ☺", "plain ç and ☺"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      {"a\x80z", "a\\x80z"},
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},                    // a C1 control: CSI
      {"\xE2\x98", "\\xE2\\x98"},           // cut short
      {"\xC0\xAF", "\\xC0\\xAF"},           // overlong '/'
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(printableLine(c.text), c.line) << c.line;
}

// Two thousand continuation bytes, a megabyte, or long text of two-byte letters.
TEST(PrintableLine, CutBetweenCharactersNearTheLimit) {
  const std::string texts[] = {std::string(2000, '\x80'), std::string(1 << 20, '\x80'),
                               std::string(2000, 'a')};
  std::string letters;
  for (int i = 0; i < 1000; ++i) letters += "ç";
  for (const std::string& text : {texts[0], texts[1], texts[2], letters}) {
    const std::string line = printableLine(text);
    EXPECT_GE(line.size(), kLongestErrorLine);
    // The length may pass the limit a little, since neither a letter nor a code such as \x80 may
    // be split.
    EXPECT_LE(line.size(), kLongestErrorLine + 8);
    EXPECT_TRUE(line.ends_with("...")) << line;
    EXPECT_TRUE(isValidUtf8(line)) << line;
  }
  // Text of exactly the limit comes back whole, without dots.
  EXPECT_EQ(printableLine(std::string(kLongestErrorLine, 'a')),
            std::string(kLongestErrorLine, 'a'));
}

}  // namespace
}  // namespace zeva
