/*
 * Feeds script text held in memory to the parser and checks the lines it returns, or the exact
 * error when the text is bad. Good text yields one entry per command, carrying its keys, count,
 * units or path and the line it came from. Bad text ends in a ScriptError whose message starts
 * with the file name and line number. The last tests cover opening a script by path and the table
 * that turns key names into keys and back.
 */
#include "platform/headless/script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/keyboard.h"

namespace zeva {
namespace {

std::vector<ScriptLine> parse(const std::string& text) {
  std::istringstream in(text);
  // The name is just a label for error messages; the text comes from the stream.
  return parseScript(in, "battle.keys");
}

TEST(Script, ParsesEveryCommand) {
  const auto lines = parse(
      "# a comment\n"
      "\n"
      "key enter 3   # three times\n"
      "type  Ana # Maria\n"
      "burst up . ,\n"
      "wait 12.5\n"
      "after 40\n"
      "key esc\r\n"
      "shot out/first.png\n"
      "   state out/first.json\n");
  // Ten lines of text give eight entries, since the comment and the blank line yield none. They
  // still count in lineNumber, so the first key line is 3 and the last command is 10.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].kind, ScriptLine::Kind::Key);
  EXPECT_EQ(lines[0].keys, std::vector<std::string>{"\r"});
  EXPECT_EQ(lines[0].count, 3);
  EXPECT_EQ(lines[0].presses(), 3u);
  EXPECT_EQ(lines[0].lineNumber, 3);
  EXPECT_EQ(lines[1].kind, ScriptLine::Kind::Type);
  std::string typed;
  for (const auto& key : lines[1].keys) typed += key;
  // The second blank is typed too, and # starts no comment here, unlike on the key line above.
  EXPECT_EQ(typed, " Ana # Maria");  // everything after the first blank
  EXPECT_EQ(lines[2].keys, (std::vector<std::string>{keys::extended(keys::kUp), ".", ","}));
  EXPECT_EQ(lines[3].kind, ScriptLine::Kind::Wait);
  EXPECT_EQ(lines[3].units, 12.5);
  EXPECT_EQ(lines[4].kind, ScriptLine::Kind::After);
  EXPECT_EQ(lines[4].units, 40);
  // This line ends in \r\n; the \r must not become part of the key name.
  EXPECT_EQ(lines[5].keys, std::vector<std::string>{"\x1b"});
  EXPECT_EQ(lines[6].kind, ScriptLine::Kind::Shot);
  EXPECT_EQ(lines[6].path, "out/first.png");
  EXPECT_EQ(lines[7].kind, ScriptLine::Kind::State);
  EXPECT_EQ(lines[7].lineNumber, 10);
}

// Ten thousand copies of a key on each of a million lines would not fit in memory.
TEST(Script, ACountStaysANumber) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "key a 10000\n";
  const auto lines = parse(text);
  ASSERT_EQ(lines.size(), 1000u);
  for (const auto& line : lines) {
    ASSERT_EQ(line.keys.size(), 1u);
    ASSERT_EQ(line.presses(), 10000u);
  }
}

TEST(Script, BadLinesNameFileAndLine) {
  // Messages are compared whole. 1e308 is a valid double, so the range has to refuse it, and nan
  // compares false with both bounds, so it needs refusing as well. F1 fails although f1 is a name:
  // case counts. A stray after is reported at its own line, 3 in the example with two blank lines,
  // not at the line that follows it.
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"key a\njump 3\n", "battle.keys:2: unknown command 'jump'"},
      {"key ctrl\n", "battle.keys:1: unknown key 'ctrl'"},
      {"key ab\n", "battle.keys:1: unknown key 'ab'"},
      {"key\n", "battle.keys:1: key wants a key name and an optional count"},
      {"key a 0\n", "battle.keys:1: bad count '0' (1 to 10000)"},
      {"key a two\n", "battle.keys:1: bad count 'two' (1 to 10000)"},
      {"key a 3 4\n", "battle.keys:1: key wants a key name and an optional count"},
      {"burst\n", "battle.keys:1: burst wants one or more key names"},
      {"burst a F1\n", "battle.keys:1: unknown key 'F1'"},
      {"wait -5\n", "battle.keys:1: bad units '-5' (0 to 1000000000)"},
      {"wait 5s\n", "battle.keys:1: bad units '5s' (0 to 1000000000)"},
      {"wait 1e308\n", "battle.keys:1: bad units '1e308' (0 to 1000000000)"},
      {"after nan\nkey a\n", "battle.keys:1: bad units 'nan' (0 to 1000000000)"},
      {"wait\n", "battle.keys:1: wait wants a number of units"},
      {"type\n", "battle.keys:1: type needs the text to type"},
      {"\n\nafter 10\nwait 3\n", "battle.keys:3: after must be followed by a key line"},
      {"key a\nafter 10\n", "battle.keys:2: after must be followed by a key line"},
      {"shot\n", "battle.keys:1: shot wants one file name"},
  };
  for (const auto& c : cases) {
    try {
      parse(c.text);
      // Does not stop the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScriptError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(Script, ALineBeyondAMegabyteIsRefusedWithoutReadingOn) {
  // "type " takes 5 bytes, so this line is exactly 1048576 bytes without its newline: the longest
  // one accepted.
  EXPECT_EQ(parse("type " + std::string((1 << 20) - 5, 'a') + "\n").size(), 1u);
  try {
    // Five bytes over the limit and with no newline, so the refusal cannot depend on finding the
    // line's end.
    parse("key a\ntype " + std::string(1 << 20, 'a'));
    FAIL();
  } catch (const ScriptError& error) {
    EXPECT_STREQ(error.what(), "battle.keys:2: line longer than 1048576 bytes");
  }
}

TEST(Script, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  const auto lines = parse("\xEF\xBB\xBFkey enter\ntype \xEF\xBB\xBF\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].keys, std::vector<std::string>{"\r"});
  // The mark's three bytes make one key, so typed text is split by character, not by byte.
  EXPECT_EQ(lines[1].keys.size(), 1u);  // inside a line it is a character to type
}

TEST(Script, MissingFileIsNamed) {
  try {
    readScriptFile("/nonexistent/zeva.keys");
    FAIL();
  } catch (const ScriptError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/zeva.keys"), std::string::npos);
  }
}

TEST(Script, KeyNamesAndTheirInverse) {
  const struct {
    const char* name;
    std::string key;
  } cases[] = {{"enter", "\r"},
               {"esc", "\x1b"},
               {"space", " "},
               {"backspace", "\b"},
               {"tab", "\t"},
               {"up", keys::extended(72)},
               {"down", keys::extended(80)},
               {"left", keys::extended(75)},
               {"right", keys::extended(77)},
               {"insert", keys::extended(82)},
               {"delete", keys::extended(83)},
               {"home", keys::extended(71)},
               {"end", keys::extended(79)},
               {"pageup", keys::extended(73)},
               {"pagedown", keys::extended(81)},
               {"f1", keys::extended(59)},
               {"f10", keys::extended(68)},
               {"a", "a"},
               {"S", "S"},
               {".", "."},
               {"#", "#"}};
  // Each pair is checked in both directions, so a name added on one side alone fails.
  for (const auto& c : cases) {
    EXPECT_EQ(keyFromName(c.name), c.key) << c.name;
    EXPECT_EQ(nameOfKey(c.key), c.name) << c.name;
  }
  EXPECT_EQ(keyFromName("f11"), std::nullopt);
  EXPECT_EQ(keyFromName(""), std::nullopt);
  // Code 30 has no name here, so the result spells out the code.
  EXPECT_EQ(nameOfKey(keys::extended(30)), "code-0-30");
}

}  // namespace
}  // namespace zeva
