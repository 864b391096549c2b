#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "machine/errors.h"
#include "machine/screen.h"

namespace zeva {
namespace {

// Remembers the waiting flag of every poll and lets the test press keys in between.
class PollRecorder : public HeadlessBackend {
 public:
  void pollKeys(KeyBuffer&, PollState state) override { polls.push_back(state.waiting); }
  std::vector<bool> polls;
};

Script script(const std::string& text) {
  std::istringstream in(text);
  return parseScript(in, "test.keys");
}

TEST(Keyboard, BufferHoldsFifteenKeysAndDropsTheRest) {
  PollRecorder backend;
  Screen screen;
  Keyboard keyboard(backend, screen);
  for (char c = 'a'; c <= 'z'; ++c) keyboard.press(std::string(1, c));
  EXPECT_EQ(keyboard.pending(), KeyBuffer::kCapacity);
  std::string read;
  while (keyboard.pending() > 0) read += keyboard.readKey();
  EXPECT_EQ(read, "abcdefghijklmno");
}

TEST(Keyboard, ReadKeyReturnsEmptyAtOnceAndExtendedKeysWhole) {
  PollRecorder backend;
  Screen screen;
  Keyboard keyboard(backend, screen);
  EXPECT_EQ(keyboard.readKey(), "");
  EXPECT_EQ(backend.now(), 0);
  keyboard.press(keys::extended(keys::kUp));
  const std::string up = keyboard.readKey();
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[0], '\0');
  EXPECT_EQ(up[1], 72);
  EXPECT_EQ(keys::lastChar(up), 'H');
}

TEST(Keyboard, OnlyASecondEmptyReadWithNothingDrawnIsAWait) {
  PollRecorder backend;
  Screen screen;
  Keyboard keyboard(backend, screen);
  keyboard.readKey();  // nothing read before: not a wait
  keyboard.readKey();
  keyboard.press("x");
  keyboard.readKey();  // found a key
  keyboard.readKey();  // the previous read was not empty
  keyboard.readKey();
  EXPECT_EQ(backend.polls, (std::vector<bool>{false, true, true, false, true}));
}

TEST(Keyboard, DrawingBetweenEmptyReadsIsNoWait) {
  PollRecorder backend;
  Screen screen;
  Keyboard keyboard(backend, screen);
  keyboard.readKey();
  screen.plot(10, 10, 4);
  keyboard.readKey();  // something was drawn since the last read
  keyboard.readKey();
  EXPECT_EQ(backend.polls, (std::vector<bool>{false, false, true}));
}

TEST(Keyboard, AnAnimationsPollsAreNeverAWait) {
  PollRecorder backend;
  Screen screen;
  Keyboard keyboard(backend, screen);
  keyboard.pollKey();
  keyboard.pollKey();  // empty, nothing drawn: still the animation running on
  keyboard.readKey();  // a read after an empty poll with nothing drawn is a wait
  EXPECT_EQ(backend.polls, (std::vector<bool>{false, false, true}));
}

TEST(Keyboard, ObserverSeesEveryKeyReturnedWithItsTime) {
  PollRecorder backend;
  Screen screen;
  Keyboard keyboard(backend, screen);
  std::vector<std::pair<double, std::string>> seen;
  keyboard.setKeyObserver([&](double at, const std::string& key) { seen.emplace_back(at, key); });
  keyboard.readKey();
  keyboard.press("a");
  backend.advance(30);
  keyboard.readKey();
  EXPECT_EQ(seen, (std::vector<std::pair<double, std::string>>{{30, "a"}}));
}

struct LineFixture : ::testing::Test {
  std::string typeLine(const std::string& keys) {
    backend = std::make_unique<HeadlessBackend>(script(keys));
    keyboard = std::make_unique<Keyboard>(*backend, screen);
    keyboard->setKeyObserver([&](double, const std::string& key) { seen.push_back(key); });
    return keyboard->readLine();
  }
  Screen screen;
  std::unique_ptr<HeadlessBackend> backend;
  std::unique_ptr<Keyboard> keyboard;
  std::vector<std::string> seen;
};

TEST_F(LineFixture, BackspaceRemovesAndEnterEnds) {
  EXPECT_EQ(typeLine("type Joaoo\nkey backspace\nkey backspace\ntype o\nkey enter\n"), "Joao");
  EXPECT_EQ(seen.size(), 9u);  // every key consumed, Backspace and Enter included
  EXPECT_EQ(seen.back(), "\r");
}

TEST_F(LineFixture, BackspaceOnAnEmptyLineAndNonPrintingKeysAreIgnored) {
  EXPECT_EQ(typeLine("key backspace\nkey esc\nkey up\nkey f1\nkey tab\ntype A B\nkey enter\n"),
            "A B");
}

TEST_F(LineFixture, AtMostTwentyFiveCharacters) {
  EXPECT_EQ(typeLine("type abcdefghijklmnopqrstuvwxyz0123\nkey backspace\ntype Z\nkey enter\n"),
            "abcdefghijklmnopqrstuvwxZ");
}

TEST_F(LineFixture, ScriptEndingBeforeEnterEndsTheProgram) {
  EXPECT_THROW(typeLine("type abc\n"), ProgramEnd);
}

TEST_F(LineFixture, EchoesAtTheCursorAndMovesToTheNextRow) {
  screen.locate(5, 70);
  screen.setColor(14);
  // Column 80 is the last one: only 11 characters fit from column 70.
  EXPECT_EQ(typeLine("type abcdefghijklmn\nkey backspace\nkey enter\n"), "abcdefghij");
  EXPECT_EQ(screen.cursorRow(), 6);
  EXPECT_EQ(screen.cursorColumn(), 1);
  // The removed character's cell is blank again; the others hold yellow glyph pixels.
  const auto cellHas = [&](int column, int colour) {
    for (int y = 64; y < 80; ++y) {
      for (int x = (column - 1) * 8; x < column * 8; ++x) {
        if (screen.pixelAt(x, y) == colour) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(cellHas(70, 14));
  EXPECT_TRUE(cellHas(79, 14));
  EXPECT_FALSE(cellHas(80, 14));
}

}  // namespace
}  // namespace zeva
