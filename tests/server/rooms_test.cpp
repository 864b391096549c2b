/*
 * Plays hosts, guests and watchers against Rooms in memory and compares the text each is given
 * with the expected lines. A connection opens with a hello line, and take empties what it has
 * received, so a later check sees just what came since. The driver settles after each step, which
 * is why an expectation can follow a send directly. Time stands still at now_ unless a test moves
 * it, so rate limits see the steps of a case as simultaneous. The last test calls Rooms without
 * the driver, to pass its own times.
 */
#include "server/rooms.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/server/rooms_driver.h"

namespace zeva::relay {
namespace {

constexpr std::string_view kCode = "23456Z";

// Google Test builds a new one for each TEST_F, so rooms, peers, clock and drawn tokens start
// afresh.
class RoomsTest : public ::testing::Test, public RoomsDriver {
 protected:
  // With an empty mark, a token is A's up to its last letter, which counts the draws.
  explicit RoomsTest(net::Limits limits = {}) : RoomsDriver(limits, "") {}

  ConnectionId open(std::string_view hello, std::string_view address = "127.0.0.1",
                    std::string_view code = kCode) {
    const ConnectionId id = connect(code, address);
    // An empty hello leaves the connection silent, for cases that send a broken first message or
    // none.
    if (!hello.empty()) send(id, std::string(hello) + "\n");
    return id;
  }
  void send(ConnectionId id, std::string_view message, bool text = true) {
    receive(id, message, text);
  }
  // The first guest's seat token.
  std::string token() const { return tokenNumber(1); }
};

TEST_F(RoomsTest, HostStreamsToGuestAndWatchersAndTheGuestsKeysReachTheHostOnly) {
  const auto host = open("zeva 1 host");
  EXPECT_EQ(take(host), "room 23456Z\n");
  // Sent before anyone else is in, so the others can only have these lines from what the room
  // kept.
  send(host, "zeva-recording 1\nclock 36005\n");
  const auto guest = open("zeva 1 join");
  EXPECT_EQ(take(host), "guest joined\n");
  const auto watcher = open("zeva 1 watch");
  send(host, "scene 1\n");
  send(host, "k 2 0 C\nt 1 0\n");
  const auto late = open("zeva 1 watch");
  send(host, "t 2 0\n");
  // The three came in at different moments, one of them after "t 1 0", yet each is given the same
  // stream from its first line.
  const std::string stream = "zeva-recording 1\nclock 36005\nscene 1\nk 2 0 C\nt 1 0\nt 2 0\n";
  EXPECT_EQ(take(guest), "joined 23456Z " + token() + "\n" + stream);
  EXPECT_EQ(take(watcher), "watching 23456Z\n" + stream);
  EXPECT_EQ(take(late), "watching 23456Z\n" + stream);

  send(guest, "key %0D\nkey %00K C\n");
  EXPECT_EQ(take(host), "key %0D\nkey %00K C\n");
  EXPECT_EQ(take(watcher), "");
  EXPECT_EQ(take(late), "");
  close(guest);
  EXPECT_EQ(take(host), "guest left\n");
}

TEST_F(RoomsTest, WhenTheHostLeavesTheRestIsDeliveredThenTheRoomIsForgotten) {
  const auto host = open("zeva 1 host");
  const auto guest = open("zeva 1 join");
  const auto watcher = open("zeva 1 watch");
  // The watcher took its greeting while opening; from here on its lines stay queued in the room.
  peer(watcher).reading = false;
  send(host, "scene 1\n");
  close(host);
  EXPECT_EQ(take(guest), "joined 23456Z " + token() + "\nscene 1\nhost left\n");
  EXPECT_EQ(peer(guest).closedWith, "host left");
  // Nobody may come in once the host has gone, though a watcher is still being served.
  const auto tooLate = open("zeva 1 watch");
  EXPECT_EQ(take(tooLate), "refused no such room\n");
  // The watcher's unread lines keep the room counted; once they are read below, the count falls to
  // 0.
  EXPECT_EQ(rooms_.roomCount(), 1u);
  peer(watcher).reading = true;
  settle();
  EXPECT_EQ(take(watcher), "watching 23456Z\nscene 1\nhost left\n");
  EXPECT_EQ(rooms_.roomCount(), 0u);
  // The code is free again.
  const auto next = open("zeva 1 host");
  EXPECT_EQ(take(next), "room 23456Z\n");
}

TEST_F(RoomsTest, ASeatIsTakenBackOnlyWithItsTokenAndEveryUnavailableRoomLooksTheSame) {
  const auto host = open("zeva 1 host");
  send(host, "scene 1\n");
  const auto guest = open("zeva 1 join");
  // Clears the greeting and "guest joined", so that the next check of the host also shows that the
  // refused joins told him nothing.
  take(host);
  const std::string refused = "refused no such room\n";
  // The seat has a guest, or had one: a join without its token finds no room.
  EXPECT_EQ(take(open("zeva 1 join")), refused);
  // Right in length but never drawn: the token drawn here is A's before its last letter.
  EXPECT_EQ(take(open("zeva 1 join " + std::string(net::kSeatTokenLength, 'B'))), refused);
  EXPECT_EQ(take(open("zeva 1 join", "127.0.0.1", "ABCDEF")), refused);
  EXPECT_EQ(take(open("zeva 1 watch", "127.0.0.1", "ABCDEF")), refused);
  close(guest);
  EXPECT_EQ(take(host), "guest left\n");
  EXPECT_EQ(take(open("zeva 1 join")), refused);

  const auto back = open("zeva 1 join " + token());
  EXPECT_EQ(take(back), "joined 23456Z " + token() + "\nscene 1\n");
  EXPECT_EQ(take(host), "guest joined\n");
  // The token also takes the seat from a connection that still holds it.
  const auto again = open("zeva 1 join " + token());
  EXPECT_EQ(peer(back).closedWith, net::reason::kSeatTakenBack);
  // The host must hear of the old connection's leaving before the new one's coming, or he would
  // end up believing the seat empty.
  EXPECT_EQ(take(host), "guest left\nguest joined\n");
  send(again, "key A\n");
  EXPECT_EQ(take(host), "key A\n");
}

TEST_F(RoomsTest, AReaderThatStopsIsDroppedAndNobodyElseWaits) {
  const auto host = open("zeva 1 host");
  const auto stuck = open("zeva 1 watch");
  const auto watcher = open("zeva 1 watch");
  peer(stuck).reading = false;
  const std::string line = std::string(99, 'x') + "\n";
  std::string stream;
  // The bound of 4000 lines, 400,000 bytes, ends the loop if no drop ever comes; the check after
  // it then fails.
  for (int i = 0; i < 4000 && !peer(stuck).dropped; ++i) {
    send(host, line);
    stream += line;
  }
  EXPECT_TRUE(peer(stuck).dropped);
  EXPECT_EQ(peer(stuck).closedWith, net::reason::kTooSlow);
  // A drop before more than queueBytes had been streamed would be too early.
  EXPECT_GT(stream.size(), net::Limits{}.queueBytes);
  EXPECT_EQ(take(watcher), "watching 23456Z\n" + stream);
  // A late joiner has the whole stream to catch up with, and is not dropped for that.
  const auto late = open("zeva 1 watch");
  // The stream is already longer than queueBytes, so this unread backlog would be over the limit
  // if it counted as the stuck watcher's did.
  peer(late).reading = false;
  send(host, line);
  EXPECT_FALSE(peer(late).dropped);
  peer(late).reading = true;
  settle();
  EXPECT_EQ(take(late), "watching 23456Z\n" + stream + line);
}

// Each case breaks one limit; the connection that breaks it is refused or closed with
// its reason, and the room goes on.
TEST(RoomLimits, TheOneWhoBreaksALimitIsRefusedWithItsReason) {
  net::Limits limits;
  limits.longestLine = 16;
  limits.largestMessage = 64;
  limits.keysPerSecond = 2;
  limits.roomsPerAddress = 1;
  limits.connectionsPerAddress = 5;
  // Set high to stay out of the way: a case opens its connections at one moment of the clock, up
  // to seven with the host's.
  limits.connectionsPerSecond = 100;
  limits.watchersPerRoom = 1;
  limits.streamBytes = 100;
  // The cases are plain functions outside the fixture, so open and send, protected in RoomsTest,
  // are made public here.
  struct Fixture : RoomsTest {
    explicit Fixture(net::Limits limits) : RoomsTest(limits) {}
    // TestBody is pure virtual in ::testing::Test; without this empty one the loop below could not
    // construct a Fixture itself.
    void TestBody() override {}
    using RoomsTest::open, RoomsTest::send, RoomsTest::take, RoomsTest::peer, RoomsTest::now_,
        RoomsTest::settle;
    using RoomsTest::rooms_;
  };
  const std::vector<std::pair<std::string, std::function<void(Fixture&, ConnectionId)>>> cases = {
      {"line too long",
       [](Fixture& f, ConnectionId) {
         const auto id = f.open("");
         f.send(id, std::string(17, 'x') + "\n");
         EXPECT_EQ(f.take(id), "refused line too long\n");
       }},
      {"message too long",
       [](Fixture& f, ConnectionId host) {
         // 65 bytes against a limit of 64. As lines they are all empty, so the line limit of 16
         // plays no part.
         f.send(host, std::string(65, '\n'));
         EXPECT_EQ(f.peer(host).closedWith, net::reason::kMessageTooLong);
       }},
      {"half a line",
       [](Fixture& f, ConnectionId) {
         const auto id = f.open("");
         f.send(id, "zeva 1 wat");
         EXPECT_EQ(f.take(id), "refused a message must end with a newline\n");
       }},
      {"binary",
       [](Fixture& f, ConnectionId) {
         const auto id = f.open("");
         // The bytes are a valid hello; only the false, which marks the message as not text, gets
         // it refused.
         f.send(id, "zeva 1 watch\n", false);
         EXPECT_EQ(f.take(id), "refused lines are printable text\n");
       }},
      {"too many keys",
       [](Fixture& f, ConnectionId host) {
         const auto guest = f.open("zeva 1 join", "::1");
         f.send(guest, "key A B\n");
         // Two keys have used up the 2 a second, and a quarter of a second is too short for a
         // third. The host gets A and B but not C.
         f.now_ += 0.25;
         f.send(guest, "key C\n");
         EXPECT_EQ(f.peer(guest).closedWith, net::reason::kTooManyKeys);
         EXPECT_EQ(f.take(host), "guest joined\nkey A B\nguest left\n");
       }},
      {"not a key",
       [](Fixture& f, ConnectionId) {
         const auto guest = f.open("zeva 1 join", "::1");
         f.send(guest, "t 1 0\n");
         EXPECT_EQ(f.peer(guest).closedWith, net::reason::kNotAKey);
       }},
      {"a watcher speaks",
       [](Fixture& f, ConnectionId) {
         const auto watcher = f.open("zeva 1 watch", "::1");
         f.send(watcher, "key A\n");
         EXPECT_EQ(f.peer(watcher).closedWith, net::reason::kWatcherSpoke);
       }},
      {"too many watchers",
       [](Fixture& f, ConnectionId) {
         f.open("zeva 1 watch", "::1");
         EXPECT_EQ(f.take(f.open("zeva 1 watch", "::1")), "refused no such room\n");
       }},
      {"stream full",
       [](Fixture& f, ConnectionId host) {
         const auto watcher = f.open("zeva 1 watch", "::1");
         // Two lines of 16 bytes make 32; 40 more make 72, and the next 40 make 112, past the 100
         // allowed. Each message stays under 64 bytes, so only the stream limit breaks.
         f.send(host, std::string(15, 'x') + "\n" + std::string(15, 'x') + "\n");
         f.send(host, std::string(40, '\n'));
         f.send(host, std::string(40, '\n'));
         EXPECT_EQ(f.peer(host).closedWith, net::reason::kStreamTooLong);
         // The watchers learn why the room ended: not that the host left.
         EXPECT_TRUE(f.take(watcher).ends_with("\n\nstream full\n"));
         EXPECT_EQ(f.peer(watcher).closedWith, net::reason::kStreamTooLong);
       }},
      {"code taken",
       [](Fixture& f, ConnectionId) {
         // Asked from another address, so that the limit of one room per address plays no part.
         EXPECT_EQ(f.take(f.open("zeva 1 host", "::1")), "refused room code taken\n");
       }},
      {"rooms per address",
       [](Fixture& f, ConnectionId) {
         EXPECT_EQ(f.take(f.open("zeva 1 host", "127.0.0.1", "ABCDEF")),
                   "refused too many rooms from this address\n");
       }},
      {"connections per address",
       [](Fixture& f, ConnectionId) {
         for (int i = 0; i < 4; ++i) f.open("");
         EXPECT_EQ(f.take(f.open("")), "refused too many connections\n");
         EXPECT_EQ(f.take(f.open("zeva 1 watch", "::1")), "watching 23456Z\n");
       }},
      {"no hello in time",
       [](Fixture& f, ConnectionId) {
         const auto id = f.open("");
         // The test plays the timer itself. This call goes past the driver, so settle must follow
         // before the refusal can be taken.
         f.rooms_.helloExpired(id);
         f.settle();
         EXPECT_EQ(f.take(id), "refused no hello in time\n");
       }},
  };
  for (const auto& [name, act] : cases) {
    SCOPED_TRACE(name);
    // A fixture for each case, so that no count of rooms, connections or keys carries over to the
    // next.
    Fixture fixture(limits);
    const auto host = fixture.open("zeva 1 host");
    fixture.take(host);
    act(fixture, host);
  }
}

TEST(RoomLimits, AFloodOfConnectionsFromOneAddressIsRefusedAndOthersComeIn) {
  net::Limits limits;
  limits.connectionsPerSecond = 5;
  // Nobody joins here, so one fixed token will do for all.
  Rooms rooms(limits, [] { return std::string(net::kSeatTokenLength, 'A'); });
  for (ConnectionId id = 1; id <= 20; ++id) rooms.connect(id, kCode, "::1", 50);
  rooms.connect(100, kCode, "127.0.0.1", 50);
  std::size_t refused = 0;
  for (const auto& notice : rooms.takeNotices()) {
    if (notice.kind == Notice::Kind::kClose) {
      EXPECT_EQ(notice.reason, net::reason::kTooFast);
      EXPECT_NE(notice.id, 100u);
      ++refused;
    }
  }
  // Of 20 connections at the same moment 5 are let in, which leaves 15; the one from the other
  // address is not among them.
  EXPECT_EQ(refused, 15u);
  // A second later the address may come again; once it has gone, it is forgotten.
  rooms.connect(21, kCode, "::1", 51);
  EXPECT_TRUE(rooms.takeNotices().empty());
  // The refused ones are disconnected too; the address can be forgotten once none of its
  // connections is left.
  for (ConnectionId id = 1; id <= 21; ++id) rooms.disconnect(id);
  rooms.disconnect(100);
  rooms.sweep(60);
  EXPECT_EQ(rooms.addressCount(), 0u);
}

}  // namespace
}  // namespace zeva::relay
