/*
 * Converts text between UTF-8 and code page 437 in both directions and checks exact letters,
 * fallbacks and broken input. Expected code page strings are built from numeric codes by bytes()
 * where they aren't plain ASCII.
 */
#include "machine/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace zeva {
namespace {

std::string bytes(std::initializer_list<int> codes) {
  std::string text;
  for (const int code : codes) text += static_cast<char>(code);
  return text;
}

TEST(CodePage437, GameLettersArrowsAndBlockHaveTheirCodes) {
  EXPECT_EQ(toCodePage437("çÇóáéíúâêôà"),
            bytes({135, 128, 162, 160, 130, 161, 163, 131, 136, 147, 133}));
  EXPECT_EQ(toCodePage437("↑↓→←█"), bytes({24, 25, 26, 27, 219}));
  EXPECT_EQ(toCodePage437("SOLDADO 1"), "SOLDADO 1");
}

TEST(CodePage437, MissingLettersFallBackToTheirBaseLetter) {
  EXPECT_EQ(toCodePage437("ãõÃÕÁÊ"), "aoAOAE");
  EXPECT_EQ(toCodePage437("a\u0303o"), "ao");  // decomposed accent
  EXPECT_EQ(codePointToCodePage437(U'ã'), 'a');
  EXPECT_EQ(codePointToCodePage437(U'é'), 130);
  // Zero says that the code page has no such character; in whole strings it turns into a question
  // mark, as the next check shows.
  EXPECT_EQ(codePointToCodePage437(U'€'), 0);
  EXPECT_EQ(toCodePage437("€日😀x"), "???x");
}

TEST(CodePage437, MalformedUtf8BecomesQuestionMarks) {
  // A sequence cut short counts as one error, so E2 86 gives one mark. A byte that cannot continue
  // its sequence starts a new error: A0 may not follow ED, so ED A0 80 gives three.
  const struct {
    std::string utf8;
    std::string cp437;
  } cases[] = {
      {"\xff", "?"},
      {"\xc3", "?"},
      {"\xc3"
       "A",
       "?A"},
      {"\xe2\x86", "?"},
      {"\xc0\xaf", "??"},
      {"\xed\xa0\x80", "???"},
      {"\x80\x80z", "??z"},
      {"\xf4\x90\x80\x80", "????"},
  };
  for (const auto& c : cases) EXPECT_EQ(toCodePage437(c.utf8), c.cp437) << c.cp437;
}

TEST(CodePage437, EveryByteSurvivesTheRoundTrip) {
  for (int code = 0; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));
    EXPECT_EQ(toCodePage437(fromCodePage437(byte)), byte) << code;
  }
  EXPECT_EQ(fromCodePage437(bytes({135, 219, 24, 'A', 1})), "ç█↑A☺");
  // Built by length, because the literal "\0" would convert to an empty string.
  EXPECT_EQ(fromCodePage437(std::string(1, '\0')), std::string(1, '\0'));
}

TEST(CodePage437, CodePointsOfUtf8TextAMalformedSequenceAsOneQuestionMark) {
  EXPECT_EQ(codePointsOf("a\xC3\xA7\xE2\x96\x88"), U"a\u00E7\u2588");
  EXPECT_EQ(codePointsOf("\xC3x\xFF\xE2\x96"), U"?x??");
  EXPECT_EQ(codePointsOf(""), U"");
}

}  // namespace
}  // namespace zeva
