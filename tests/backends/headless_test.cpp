/*
 * Drives the scripted backend by hand: a script is parsed, the clock moves by advance or by a
 * waiting poll, and each poll shows which keys came out. Ordinary keys need a waiting poll, while
 * an after line sets a deadline that can fire during a busy one. The last test puts the keyboard
 * and speaker on top and plays one script twice to compare keys and times.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "backends/headless/headless_backend.h"
#include "machine/errors.h"
#include "machine/keyboard.h"
#include "machine/screen.h"
#include "machine/speaker.h"

namespace zeva {
namespace {

struct Delivery : ::testing::Test {
  // Must run before poll, because backend is null until then.
  void load(const std::string& text) {
    std::istringstream in(text);
    backend = std::make_unique<HeadlessBackend>(parseScript(in, "t.keys"));
  }
  // One poll of the script, then everything it pressed.
  std::vector<std::string> poll(bool waiting) {
    // A fresh buffer for each poll, so a key seen here was pressed by this poll and not left from
    // an earlier one.
    KeyBuffer keys;
    backend->pollKeys(keys, {.waiting = waiting});
    std::vector<std::string> pressed;
    while (!keys.empty()) pressed.push_back(keys.take());
    return pressed;
  }
  using Keys = std::vector<std::string>;

  std::unique_ptr<HeadlessBackend> backend;
};

TEST_F(Delivery, KeysComeOnlyWhenTheGameWaits) {
  load("key a 2\ntype xy\nburst b c d\n");
  EXPECT_EQ(poll(false), Keys{});
  EXPECT_EQ(poll(true), Keys{"a"});
  EXPECT_EQ(poll(false), Keys{});
  EXPECT_EQ(poll(true), Keys{"a"});
  EXPECT_EQ(poll(true), Keys{"x"});
  EXPECT_EQ(poll(true), Keys{"y"});
  EXPECT_EQ(poll(true), (Keys{"b", "c", "d"}));
  EXPECT_TRUE(backend->scriptUsedUp());
  EXPECT_EQ(poll(false), Keys{});
  // A used-up script ends nothing by itself: the poll without a wait came back empty, and only a
  // waiting one throws.
  EXPECT_THROW(poll(true), ProgramEnd);
  EXPECT_EQ(backend->now(), 0);
}

TEST_F(Delivery, WaitShotAndStateRunOnToTheNextKey) {
  load("wait 100\nshot a.png\nstate a.json\nwait 5\nkey z\nshot b.png\n");
  std::vector<std::string> written;
  backend->setScreenshotWriter([&](const std::string& path) { written.push_back(path); });
  backend->setStateWriter([&](const std::string& path) { written.push_back(path); });
  EXPECT_EQ(poll(true), Keys{"z"});
  EXPECT_EQ(backend->now(), 105);
  // b.png is not here yet: what follows a key in the script runs at the next poll.
  EXPECT_EQ(written, (std::vector<std::string>{"a.png", "a.json"}));
  try {
    poll(true);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status(), 0);
  }
  EXPECT_EQ(written.back(), "b.png");  // the last picture is taken before the end
}

TEST_F(Delivery, AfterFiresOnTimeWhileTheGameIsBusy) {
  load("key a\nafter 100\nkey b 2\n");
  backend->advance(40);
  EXPECT_EQ(poll(true), Keys{"a"});  // delivered at 40: b is due at 140
  backend->advance(99);
  EXPECT_EQ(poll(false), Keys{});
  // The clock stood at 139, one short of the deadline; this brings it to 144, and b comes then
  // with the clock left as it is.
  backend->advance(5);
  EXPECT_EQ(poll(false), Keys{"b"});
  EXPECT_EQ(backend->now(), 144);
  EXPECT_EQ(poll(false), Keys{});  // the second copy waits for a wait
  EXPECT_EQ(poll(true), Keys{"b"});
}

TEST_F(Delivery, AWaitBeforeTheDeadlineJumpsToIt) {
  load("key a\nafter 100\nkey b\nafter 0\nkey c\n");
  EXPECT_EQ(poll(true), Keys{"a"});
  backend->advance(30);
  // b is due at 100, so a wait at 30 moves the clock on by 70 instead of pressing b early.
  EXPECT_EQ(poll(true), Keys{"b"});
  EXPECT_EQ(backend->now(), 100);
  EXPECT_EQ(poll(false), Keys{"c"});  // armed when b was pressed, due at once
}

TEST_F(Delivery, AfterOnTheFirstLineCountsFromTheStart) {
  load("after 50\nkey a\n");
  backend->advance(60);
  EXPECT_EQ(poll(false), Keys{"a"});
}

TEST_F(Delivery, BurstBeyondTheBufferIsDroppedLikeAPc) {
  load("burst a b c d e f g h i j k l m n o p q r\n");
  EXPECT_EQ(poll(true).size(), KeyBuffer::kCapacity);
}

// The whole chain: keyboard reads, a paced animation and a script, twice over.
std::vector<std::pair<double, std::string>> playScriptedGame() {
  // The first right comes at 0 and the second at 22, which sets the after 30 deadline to 52. Esc
  // comes then, wait 7 moves the clock to 59, and o, k and enter follow with no time between them.
  std::istringstream in("key right 2\nafter 30\nkey esc\nwait 7\ntype ok\nkey enter\n");
  HeadlessBackend backend(parseScript(in, "game.keys"));
  Screen screen;
  Keyboard keyboard(backend, screen);
  Speaker speaker(backend);
  std::vector<std::pair<double, std::string>> seen;
  keyboard.setKeyObserver([&](double at, const std::string& key) { seen.emplace_back(at, key); });
  try {
    // The loop has no exit of its own; the read after the last key throws ProgramEnd.
    for (;;) {
      const std::string key = keyboard.readKey();
      if (keys::lastChar(key) == 'M') {
        for (int step = 0; step < 3; ++step) {
          speaker.tone(500, 1);
          if (keyboard.readKey() == "\x1b") break;
        }
      }
      if (key == "o") keyboard.readLine();
    }
  } catch (const ProgramEnd&) {
  }
  return seen;
}

TEST(HeadlessRun, SameScriptSameRun) {
  const auto first = playScriptedGame();
  const std::vector<std::pair<double, std::string>> expected = {{0, keys::extended(77)},
                                                                {22, keys::extended(77)},
                                                                {52, "\x1b"},
                                                                {59, "o"},
                                                                {59, "k"},
                                                                {59, "\r"}};
  EXPECT_EQ(first, expected);
  EXPECT_EQ(playScriptedGame(), first);
}

}  // namespace
}  // namespace zeva
