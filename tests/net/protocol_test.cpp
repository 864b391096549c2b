/*
 * Checks the relay's text protocol from both sides: lines built by the writing functions must be
 * read back with the same meaning, and lines that differ by a blank, a sign or a letter's case
 * must be refused. It covers the hello a client opens with, the relay's answers, room codes, key
 * lines, the splitting of messages into lines, relay addresses and the limit options. Most tests
 * walk a table and name the failing input in the message.
 */
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "net/limits.h"

namespace zeva::net {
namespace {

TEST(Hello, EveryRoleAndEveryRefusal) {
  // Any text of the right length in the token's alphabet will do; one character more makes it a
  // bad hello below.
  const std::string token(kSeatTokenLength, 'A');
  struct Case {
    std::string line;
    std::optional<Role> role;
    std::string seatToken;
    std::string refusal;
  };
  // The form is strict: single blanks, small letters, nothing trailing, and a version without sign
  // or leading zero. A well-formed but different version gets its own refusal, so a client can
  // tell that from a malformed line; a number as long as 99999999999 is just a bad hello.
  const std::vector<Case> cases = {
      {"zeva 1 host", Role::kHost, "", ""},
      {"zeva 1 join", Role::kGuest, "", ""},
      {"zeva 1 join " + token, Role::kGuest, token, ""},
      {"zeva 1 watch", Role::kWatcher, "", ""},
      {"zeva 1 watch any", Role::kWatcher, "", ""},
      {"zeva 1 match", Role::kMatcher, "", ""},
      {"zeva 1 match any", std::nullopt, "", "bad hello"},
      {"zeva 1 watch all", std::nullopt, "", "bad hello"},
      {"zeva 2 host", std::nullopt, "",
       "protocol version 2 is not spoken here; this relay speaks 1"},
      {"zeva 1 join ABC", std::nullopt, "", "bad hello"},  // not a token
      {"zeva 1 join " + token + "0", std::nullopt, "", "bad hello"},
      {"zeva 1 host " + token, std::nullopt, "", "bad hello"},
      {"zeva 1 watch " + token, std::nullopt, "", "bad hello"},
      {"zeva 01 host", std::nullopt, "", "bad hello"},
      {"zeva +1 host", std::nullopt, "", "bad hello"},
      {"zeva 99999999999 host", std::nullopt, "", "bad hello"},
      {"zeva  1 host", std::nullopt, "", "bad hello"},
      {"zeva 1 host ", std::nullopt, "", "bad hello"},
      {"ZEVA 1 host", std::nullopt, "", "bad hello"},
      {"zeva 1 play", std::nullopt, "", "bad hello"},
      {"", std::nullopt, "", "bad hello"},
  };
  for (const auto& test : cases) {
    const auto reading = readHello(test.line);
    // Stops the test on a mismatch, since the next lines read through the optional.
    ASSERT_EQ(reading.hello.has_value(), test.role.has_value()) << test.line;
    if (test.role) {
      EXPECT_EQ(reading.hello->role, *test.role) << test.line;
      EXPECT_EQ(reading.hello->seatToken, test.seatToken) << test.line;
    } else {
      EXPECT_EQ(reading.refusal, test.refusal) << test.line;
    }
  }
  // The hellos this side writes are the ones it reads.
  EXPECT_EQ(readHello(hostHello()).hello->role, Role::kHost);
  EXPECT_EQ(readHello(joinHello(token)).hello->seatToken, token);
  EXPECT_EQ(readHello(watchHello()).hello->role, Role::kWatcher);
  // Both watch hellos have the same role; this flag is what tells them apart, and the table above
  // does not look at it.
  EXPECT_FALSE(readHello(watchHello()).hello->anyRoom);
  EXPECT_TRUE(readHello(watchAnyHello()).hello->anyRoom);
  EXPECT_EQ(readHello(matchHello()).hello->role, Role::kMatcher);
}

TEST(Hello, TheAnswersThatSendAClientToAnotherRoom) {
  EXPECT_EQ(readMatchAnswer(matchAnswer("23456Z")), "23456Z");
  EXPECT_EQ(readWatchAnswer(watchAnswer("23456Z")), "23456Z");
  // Wrong word, code too short, too long or with a 0 in it, two blanks, and no code at all.
  for (const std::string_view other : {"room 23456Z", "match 23456", "match 23456ZZ",
                                       "match 234560", "match  23456Z", "watch 23456Z", "match"}) {
    EXPECT_FALSE(readMatchAnswer(other)) << other;
  }
  // Each reader takes its own word alone, though the code here is a good one.
  EXPECT_FALSE(readWatchAnswer("match 23456Z"));
}

// Each answer the relay writes reads back as its own kind, with what it carries.
TEST(Answer, ReadsWhatTheRelayWrites) {
  const std::string token(kSeatTokenLength, 'A');
  const auto room = readAnswer(roomAnswer("23456Z"));
  // The optional is tested before the variant is looked into; reading the wrong kind with std::get
  // would throw.
  ASSERT_TRUE(room && std::holds_alternative<answer::Room>(*room));
  EXPECT_EQ(std::get<answer::Room>(*room).code, "23456Z");
  const auto joined = readAnswer(joinedAnswer("23456Z", token));
  ASSERT_TRUE(joined && std::holds_alternative<answer::Joined>(*joined));
  EXPECT_EQ(std::get<answer::Joined>(*joined).code, "23456Z");
  EXPECT_EQ(std::get<answer::Joined>(*joined).seatToken, token);
  const auto watching = readAnswer(watchingAnswer("23456Z"));
  ASSERT_TRUE(watching && std::holds_alternative<answer::Watching>(*watching));
  EXPECT_EQ(std::get<answer::Watching>(*watching).code, "23456Z");
  const auto match = readAnswer(matchAnswer("23456Z"));
  ASSERT_TRUE(match && std::holds_alternative<answer::Match>(*match));
  EXPECT_EQ(std::get<answer::Match>(*match).code, "23456Z");
  const auto watch = readAnswer(watchAnswer("23456Z"));
  ASSERT_TRUE(watch && std::holds_alternative<answer::Watch>(*watch));
  EXPECT_EQ(std::get<answer::Watch>(*watch).code, "23456Z");
}

// A refusal carries its reason as a value and its text as written, whatever the text.
TEST(Answer, ARefusalCarriesItsReason) {
  // A known reason must match to the last character: "no such room " with a trailing blank is
  // kOther, and its text keeps the blank. A refusal without text is still a refusal, with an empty
  // reason text.
  const struct {
    std::string line;
    Refusal reason;
    std::string text;
  } cases[] = {
      {refusal(reason::kNoRoom), Refusal::kNoRoom, std::string(reason::kNoRoom)},
      {refusal(reason::kCodeTaken), Refusal::kCodeTaken, std::string(reason::kCodeTaken)},
      {refusal(reason::kNoMatching), Refusal::kNoMatching, std::string(reason::kNoMatching)},
      {refusal(reason::kTooFast), Refusal::kTooFast, std::string(reason::kTooFast)},
      {refusal(otherVersionRefusal("2")), Refusal::kOtherVersion, otherVersionRefusal("2")},
      {"refused the moon is full", Refusal::kOther, "the moon is full"},
      {"refused no such room ", Refusal::kOther, "no such room "},
      {"refused", Refusal::kOther, ""},
      {"refused ", Refusal::kOther, ""},
  };
  for (const auto& each : cases) {
    const auto read = readAnswer(each.line);
    ASSERT_TRUE(read && std::holds_alternative<answer::Refused>(*read)) << each.line;
    EXPECT_EQ(std::get<answer::Refused>(*read).reason, each.reason) << each.line;
    EXPECT_EQ(std::get<answer::Refused>(*read).text, each.text) << each.line;
  }
}

TEST(Answer, AnythingElseIsNoAnswer) {
  // Used to show that even a good token does not help when it is one character too long or follows
  // a bad code.
  const std::string token(kSeatTokenLength, 'A');
  // The literals are wrapped because a list needs one element type and the joined lines are
  // already std::string.
  for (const std::string& line :
       {std::string(""), std::string("room"), std::string("room 23456"),
        std::string("room 23456Z "), std::string("room  23456Z"), std::string("ROOM 23456Z"),
        std::string("joined 23456Z"), "joined 23456Z " + token + "A", "joined 234560 " + token,
        std::string("watching"), std::string("refusedno such room"), std::string("guest joined"),
        std::string("key up")}) {
    EXPECT_FALSE(readAnswer(line)) << line;
  }
}

TEST(RoomCode, DrawnFairlyFromTheAlphabetOnly) {
  EXPECT_TRUE(isRoomCode("23456Z"));
  // Too short, too long, then characters outside the alphabet: the letter O, the digit 1, small
  // letters and a blank.
  for (const std::string_view bad : {"23456", "234567A", "23456O", "234561", "abcdef", "2345 6"}) {
    EXPECT_FALSE(isRoomCode(bad)) << bad;
  }
  std::set<char> seen;
  // 200 codes give 1200 characters, so one that is missing from the set points at the drawing and
  // not at chance.
  for (int i = 0; i < 200; ++i) {
    const std::string code = drawRoomCode();
    ASSERT_TRUE(isRoomCode(code)) << code;
    seen.insert(code.begin(), code.end());
  }
  EXPECT_EQ(seen.size(), kRoomCodeAlphabet.size());
  // Numbers past the last whole round of the alphabet are drawn again, not folded in.
  std::vector<unsigned> numbers = {0xFFFFFFFFu, 0, 30};
  std::size_t next = 0;
  // The first number is thrown away, 0 gives "2" and 30 gives "Z". The three numbers are then used
  // up, and a further draw would read past the vector.
  EXPECT_EQ(drawCode(2, [&] { return numbers[next++]; }), "2Z");
}

// A key line is the word key and at least one more word, parted by single blanks. The words come
// back as views that own no text, so the line must outlive them.
TEST(KeyLine, WordsOfPrintableTextOnly) {
  EXPECT_EQ(keyLine({"%0D", "C"}), "key %0D C");
  const auto keys = readKeyLine("key %0D C");
  ASSERT_TRUE(keys);
  EXPECT_EQ(*keys, (std::vector<std::string_view>{"%0D", "C"}));
  for (const std::string_view bad : {"key", "key ", "key  C", "keys C", "k 2 0 C", "key C\x7f"}) {
    EXPECT_FALSE(readKeyLine(bad)) << bad;
  }
}

// A message is taken whole or not at all: in "one\ntw" the first line is complete, yet no lines
// come back.
TEST(Message, SplitIntoWholeLinesOrRefused) {
  struct Case {
    std::string message;
    std::vector<std::string_view> lines;
    std::string_view refusal;
  };
  // The last line needs its newline too, and an empty line is a line. Bytes above 0x7F pass,
  // control characters such as tab and carriage return do not. The newline does not count towards
  // the limit of 8.
  const std::vector<Case> cases = {
      {"one\n", {"one"}, {}},
      {"one\ntwo\n\n", {"one", "two", ""}, {}},
      {"caf\xc3\xa9\n", {"caf\xc3\xa9"}, {}},
      {"half", {}, reason::kHalfLine},
      {"", {}, reason::kHalfLine},
      {"one\ntw", {}, reason::kHalfLine},
      {"tab\there\n", {}, reason::kNotText},
      {"cr\r\n", {}, reason::kNotText},
      {std::string(9, 'x') + "\n", {}, reason::kLineTooLong},
      {std::string(8, 'x') + "\n", {"xxxxxxxx"}, {}},
  };
  for (const auto& test : cases) {
    const auto split = splitMessage(test.message, 8);
    EXPECT_EQ(split.refusal, test.refusal) << test.message;
    EXPECT_EQ(split.lines, test.lines) << test.message;
  }
}

// The host loses its brackets when read, so url() has to put them back around ::1 to give the same
// text.
TEST(RelayAddress, ReadAndWrittenBack) {
  struct Case {
    std::string url, host, port, code;
    bool secure;
  };
  const std::vector<Case> cases = {
      {"ws://127.0.0.1:7312/23456Z", "127.0.0.1", "7312", "23456Z", false},
      {"ws://127.0.0.1:7312", "127.0.0.1", "7312", "", false},
      {"wss://relay.example:443/ABCDEF", "relay.example", "443", "ABCDEF", true},
      {"ws://[::1]:9/ABCDEF", "::1", "9", "ABCDEF", false},
  };
  for (const auto& test : cases) {
    const auto address = readRelayAddress(test.url);
    EXPECT_EQ(address.host, test.host);
    EXPECT_EQ(address.port, test.port);
    EXPECT_EQ(address.code, test.code);
    EXPECT_EQ(address.secure, test.secure);
    EXPECT_EQ(address.url(), test.url);
  }
  // "abc" fails for its length, not for its small letters: a full code in small letters is taken
  // below and raised to capitals.
  for (const std::string_view bad :
       {"http://a:1/ABCDEF", "ws://:1", "ws://a:0", "ws://a:65536", "ws://a:x", "ws://a:1/abc",
        "ws://a:1/ABCDEF/x", "ws://[::1/ABCDEF", "ws://a b:1"}) {
    EXPECT_THROW(readRelayAddress(bad), std::invalid_argument) << bad;
  }
  // Typed in small letters, as the page takes it.
  EXPECT_EQ(readRelayAddress("ws://a:1/abc23z").code, "ABC23Z");
  // The address's own reason, after which address it was.
  try {
    readRelayAddress("ws://[::1/ABCDEF");
    ADD_FAILURE() << "taken";
  } catch (const std::invalid_argument& error) {
    // Compares the text; both sides are C strings, and EXPECT_EQ would compare their addresses.
    EXPECT_STREQ(error.what(), "bad relay address 'ws://[::1/ABCDEF': an IPv6 address ends with ]");
  }
}

// setLimit returns nothing on success and the reason on failure, so a false result is the good
// one. A fresh Limits for each option keeps one option's value from showing up in the next.
TEST(Limits, EveryOptionSetsItsOwnLimitOrSaysWhy) {
  for (const auto& option : limitOptions()) {
    Limits limits;
    EXPECT_FALSE(setLimit(limits, option, "7")) << option.name;
    EXPECT_EQ(limitValue(limits, option), "7") << option.name;
    // If the default were already 7, reading 7 back would prove nothing about setting it.
    EXPECT_NE(limitValue(Limits{}, option), "7") << option.name << " has a default of its own";
    // Limits must be positive, finite and in range: "nan" and "1e99" would get through a plain
    // floating-point parse.
    for (const std::string_view bad : {"", "0", "-1", "x", "1e99", "nan"}) {
      const auto why = setLimit(limits, option, bad);
      ASSERT_TRUE(why) << option.name << " " << bad;
      // The reason opens with the option as typed on the command line, so it can be shown as it
      // is.
      EXPECT_TRUE(why->starts_with("--" + std::string(option.name))) << *why;
    }
  }
}

}  // namespace
}  // namespace zeva::net
