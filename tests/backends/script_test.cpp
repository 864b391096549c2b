/*
 * Feeds key scripts to the parser as plain text and checks the commands, the room they take and
 * the exact wording of errors. Most tests go through parse, which hands an in-memory stream to
 * parseScript under the name battle.keys, so an error can be compared whole. Parsed keeps the
 * Script alive beside the list of its commands, since their text points into it. The last test
 * goes through readScriptFile to see a missing file reported.
 */
#include "backends/headless/script.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>
#include <vector>

#include "machine/keyboard.h"

namespace zeva {
namespace {

Script parseText(const std::string& text) {
  std::istringstream in(text);
  return parseScript(in, "battle.keys");
}

// The commands of a script, which point into it.
struct Parsed {
  explicit Parsed(const std::string& text)
      : script(parseText(text)), lines(script.begin(), script.end()) {}
  std::size_t size() const { return lines.size(); }
  const Script::Command& operator[](std::size_t i) const { return lines[i]; }

  // Must stay declared before lines: members are initialised in this order, and lines is filled by
  // walking script.
  Script script;
  std::vector<Script::Command> lines;
};

// The result is built directly in the caller's variable, not copied or moved, so the commands
// still point into the script held beside them.
Parsed parse(const std::string& text) { return Parsed(text); }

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
      "   state out/first.json\n"
      "wait 7\n"
      "key ç 10000\n");
  // Twelve lines give nine commands: the comment and the blank line give none, and the after line
  // is folded into the key line below it.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0].kind, Script::Kind::Key);
  EXPECT_EQ(lines[0].text, "\r");
  EXPECT_EQ(lines[0].count, 3u);
  EXPECT_EQ(lines[0].presses(), 3u);
  EXPECT_EQ(lines[0].after, std::nullopt);
  EXPECT_EQ(lines[1].kind, Script::Kind::Type);
  EXPECT_EQ(lines[1].text, " Ana # Maria");  // everything after the first blank
  // One blank, Ana, a blank, #, a blank and Maria: 1 + 3 + 1 + 1 + 1 + 5 presses. Presses count
  // from 0, so press 1 is the A.
  EXPECT_EQ(lines[1].presses(), 12u);
  EXPECT_EQ(lines[1].keyOfPress(1), "A");
  EXPECT_EQ(lines[2].kind, Script::Kind::Burst);
  EXPECT_EQ(lines[2].burstKeys(),
            (std::vector<std::string_view>{keys::extended(keys::kUp), ".", ","}));
  EXPECT_EQ(lines[3].kind, Script::Kind::Wait);
  EXPECT_EQ(lines[3].units, 12.5);
  EXPECT_EQ(lines[4].kind, Script::Kind::Key);  // the after times the key line under it
  EXPECT_EQ(lines[4].after, 40);
  // The line ended in \r\n; the \r must not become part of the key name.
  EXPECT_EQ(lines[4].text, "\x1b");
  EXPECT_EQ(lines[5].kind, Script::Kind::Shot);
  EXPECT_EQ(lines[5].text, "out/first.png");
  EXPECT_EQ(lines[6].kind, Script::Kind::State);
  EXPECT_EQ(lines[6].text, "out/first.json");
  EXPECT_EQ(lines[7].units, 7);
  EXPECT_EQ(lines[8].text, "\x87");  // code page 437
  EXPECT_EQ(lines[8].count, 10000u);
}

// A script is held in about the room of its file, whatever its lines: ten thousand
// copies of a key stay one count, a typed line its bytes.
TEST(Script, HoldsNoMoreThanItsFile) {
  const std::string lines[] = {"key a\n",
                               "key up\n",
                               "key a 10000\n",
                               "after 1e9\nkey a\n",
                               "after 0.25\nkey a\n",
                               "wait 1\n",
                               "wait 1.25\n",
                               "type a\n",
                               "burst a b up\n",
                               "shot a\n",
                               "state b\n",
                               "type " + std::string((1 << 20) - 6, 'x') + "\n"};
  for (const std::string& line : lines) {
    std::string text;
    while (text.size() < 100000) text += line;
    const Script script = parseText(text);
    // The shortest line, key a, leaves six bytes for each command, so storing a whole Command per
    // line would break this bound. Only 20 characters are printed on failure because the last line
    // is a megabyte long.
    EXPECT_LE(script.bytesHeld(), text.size()) << line.substr(0, 20);
  }
}

TEST(Script, BadLinesNameFileAndLine) {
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
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScriptError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(Script, ALineBeyondAMegabyteIsRefusedWithoutReadingOn) {
  // The 5 bytes of the command and its blank plus 1048571 letters make exactly 1048576, the
  // longest line accepted; the newline is not counted.
  EXPECT_EQ(parse("type " + std::string((1 << 20) - 5, 'a') + "\n").size(), 1u);
  try {
    parse("key a\ntype " + std::string(1 << 20, 'a'));
    FAIL();
  } catch (const ScriptError& error) {
    EXPECT_STREQ(error.what(), "battle.keys:2: line longer than 1048576 bytes");
  }
}

TEST(Script, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
  const auto lines = parse("\xEF\xBB\xBFkey enter\ntype \xEF\xBB\xBF\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "\r");
  EXPECT_EQ(lines[1].presses(), 1u);  // inside a line it is a character to type
}

TEST(Script, MissingFileIsNamed) {
  try {
    readScriptFile("/nonexistent/zeva.keys");
    FAIL();
  } catch (const ScriptError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/zeva.keys"), std::string::npos);
  }
}

}  // namespace
}  // namespace zeva
