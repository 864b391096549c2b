// The host's seat: whose keys reach the game when, with a relay of lines given by hand.
#include "backends/net/host_seat.h"

#include <gtest/gtest.h>

#include <deque>

#include "machine/key_buffer.h"

namespace zeva {
namespace {

// Drives a HostSeat through pollKeys with no network and no real keyboard. Each test queues relay
// lines in `coming`, sets what the guestRequest hook answers, polls once or more, then checks the
// drained KeyBuffer, the lines in `sent` or the values the hooks were called with. Lines must be
// queued before the poll that is to read them, since nothing is added while it runs. The seat
// holds references to the link and the person and calls hooks that capture locals, so those are
// declared before it and outlive it.
class LinesByHand : public RelayLink {
 public:
  void send(const std::vector<std::string>& lines) override {
    sent.insert(sent.end(), lines.begin(), lines.end());
  }
  // Never blocks, whatever wait is asked for. An empty string in the queue is used up and reported
  // as nothing, so {"", "guest left"} gives nothing on the first call and the departure on the
  // second.
  std::optional<std::string> nextLine(std::chrono::milliseconds) override {
    if (coming.empty()) return std::nullopt;
    std::string line = coming.front();
    coming.pop_front();
    if (line.empty()) return std::nullopt;  // nothing yet: the relay is slow
    return line;
  }
  bool ended() override { return false; }
  std::string endReason() override { return {}; }

  std::deque<std::string> coming;
  std::vector<std::string> sent;
};

// The person at the host: one key at every read, when he has one.
class Person : public Backend {
 public:
  double now() override { return 0; }
  void waitUntil(double) override {}
  // The key stays set, so it is pressed again at every read; a test that leaves it empty hears
  // only the guest.
  void pollKeys(KeyBuffer& keys, PollState) override {
    if (!key.empty()) keys.press(key);
  }
  void queueSound(double, int, int) override {}
  void stopSound() override {}
  std::string key;
};

constexpr int kTurn = 3;
const std::string kEsc(1, keys::kEscape);

// Empties the buffer as it reads, so keys from one poll don't show up in the check after the next.
std::vector<std::string> taken(KeyBuffer& keys) {
  std::vector<std::string> all;
  while (!keys.empty()) all.push_back(keys.take());
  return all;
}

TEST(HostSeat, EachSidesKeysReachTheGameOnlyInItsTime) {
  struct Case {
    const char* name;
    std::optional<int> request;  // soldier 2's request, or nobody's
    bool guestHere;
    std::string hostKey;
    std::vector<std::string> delivered;
  };
  // In the last case "key x" arrives with no "guest joined" before it: it is dropped and the
  // host's key passes, although soldier 2 has a request.
  const Case cases[] = {
      {"the host's time: the guest's key is lost", std::nullopt, true, "h", {"h"}},
      {"the guest's time: the host's key is lost", kTurn, true, "h", {"x"}},
      {"the host may leave in the guest's time", kTurn, true, kEsc, {"x", kEsc}},
      {"the guest away: his seat is the computer's", kTurn, false, "h", {"h"}},
  };
  for (const Case& c : cases) {
    LinesByHand link;
    Person person;
    person.key = c.hostKey;
    std::optional<int> request = c.request;
    std::vector<bool> standIns;
    SeatHooks hooks;
    // Captured by reference, so a test can change the request between polls without building a new
    // seat.
    hooks.guestRequest = [&] { return request; };
    hooks.standIn = [&](bool flying) { standIns.push_back(flying); };
    HostSeat seat(person, link, hooks);
    if (c.guestHere) link.coming.push_back("guest joined");
    link.coming.push_back("key x");
    KeyBuffer keys;
    seat.pollKeys(keys, {.waiting = true});
    EXPECT_EQ(taken(keys), c.delivered) << c.name;
    // The computer stands in from the start and hands the seat over at a new request.
    const std::vector<bool> expected =
        c.guestHere && c.request ? std::vector<bool>{false} : std::vector<bool>{};
    EXPECT_EQ(standIns, expected) << c.name;
  }
}

TEST(HostSeat, KeysSentOutOfTurnAreNotKeptForTheGuestsTime) {
  LinesByHand link;
  Person person;
  std::optional<int> request;
  SeatHooks hooks;
  hooks.guestRequest = [&] { return request; };
  HostSeat seat(person, link, hooks);
  link.coming = {"guest joined", "key a", "key b"};
  KeyBuffer keys;
  seat.pollKeys(keys, {.waiting = true});
  request = kTurn;
  // No line is queued for this poll, so a or b could turn up only if the seat had kept it from the
  // poll before.
  seat.pollKeys(keys, {.waiting = true});
  EXPECT_TRUE(keys.empty());
  // In his time the guest's keys act, all but Esc: only the host ends the game.
  link.coming = {"key c %1B"};
  // One line may carry several keys parted by spaces; %1B is Esc as a hex byte, and it is dropped
  // while c passes.
  seat.pollKeys(keys, {.waiting = true});
  EXPECT_EQ(taken(keys), std::vector<std::string>{"c"});
}

TEST(HostSeat, HeadlessTheGuestsKeysComeOnlyAtAWait) {
  LinesByHand link;
  Person person;
  SeatHooks hooks;
  hooks.guestRequest = [] { return std::optional<int>(kTurn); };
  hooks.waitForGuest = true;
  HostSeat seat(person, link, hooks);
  link.coming = {"guest joined", "key %00H", "key %0D"};
  KeyBuffer keys;
  seat.pollKeys(keys, {.waiting = false});
  EXPECT_TRUE(keys.empty());
  seat.pollKeys(keys, {.waiting = true});
  // One key line is used per wait, so %0D stays for the next poll. The length 2 is needed because
  // the key begins with a NUL, where a plain literal would end.
  EXPECT_EQ(taken(keys), std::vector<std::string>{std::string("\0H", 2)});
  seat.pollKeys(keys, {.waiting = true});
  EXPECT_EQ(taken(keys), std::vector<std::string>{"\r"});
  // Lines are held back and sent together, before the host waits for the guest.
  seat.streamLine("t 1 0");
  seat.streamLine("t 1 5");
  EXPECT_TRUE(link.sent.empty());
  link.coming = {"", "guest left"};
  // The first read of the relay finds nothing, so this single poll has to keep asking until it
  // reaches "guest left".
  seat.pollKeys(keys, {.waiting = true});
  EXPECT_EQ(link.sent, (std::vector<std::string>{"t 1 0", "t 1 5"}));
  EXPECT_FALSE(seat.guestSeated());
}

TEST(HostSeat, TheGuestsStateIsToldAsItIs) {
  LinesByHand link;
  Person person;
  std::optional<int> request;
  std::vector<GuestState> told;
  SeatHooks hooks;
  hooks.guestRequest = [&] { return request; };
  hooks.guestState = [&](GuestState state) { told.push_back(state); };
  HostSeat seat(person, link, hooks);
  KeyBuffer keys;
  // Plays one poll with the given request and lines, and throws away any keys so that only the
  // reported states matter.
  const auto read = [&](std::optional<int> asked, std::deque<std::string> coming) {
    request = asked;
    link.coming = std::move(coming);
    seat.pollKeys(keys, {.waiting = true, .idle = true});
    taken(keys);
  };
  read(std::nullopt, {});
  read(std::nullopt, {"guest joined"});
  read(kTurn, {});
  read(std::nullopt, {"guest left"});
  read(kTurn, {});
  // Five polls give four reports: the last request comes when the guest has already left, so the
  // state is unchanged and isn't told again.
  EXPECT_EQ(told, (std::vector<GuestState>{GuestState::Awaited, GuestState::Coming,
                                           GuestState::Flying, GuestState::Left}));
}

TEST(HostSeat, AHostWaitingForAKeySendsWhatItHoldsAtOnce) {
  LinesByHand link;
  Person person;
  SeatHooks hooks;
  hooks.guestRequest = [] { return std::nullopt; };
  HostSeat seat(person, link, hooks);
  KeyBuffer keys;
  seat.pollKeys(keys, {.waiting = true, .idle = true});
  // With no line held there is no time to wake for, so the result is empty.
  EXPECT_FALSE(seat.nextWorkAt());
  seat.streamLine("t 1 0");
  // Held back while the game runs, and due soon; sent at the wait that follows.
  ASSERT_TRUE(seat.nextWorkAt());
  EXPECT_LT(*seat.nextWorkAt(), WakeClock::now() + std::chrono::seconds(1));
  seat.pollKeys(keys, {.waiting = true, .idle = true});
  EXPECT_EQ(link.sent, std::vector<std::string>{"t 1 0"});
  // Sending clears the due time as well, so an idle host isn't woken again for lines already gone.
  EXPECT_FALSE(seat.nextWorkAt());
}

}  // namespace
}  // namespace zeva
