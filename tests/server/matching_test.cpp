// Strangers meeting through the rooms and their directory, without sockets.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "server/rooms.h"
#include "tests/server/rooms_driver.h"

namespace zeva::relay {
namespace {

// Drives the relay's rooms in memory, with connections that are just ids, to check how strangers
// are paired. open() connects under a proposed code and says a hello, and take() hands over the
// output gathered since the last take. A match hello is answered with `room` when the caller must
// wait under his own code, or with `match` and another code, which he then joins on a new
// connection. Some tests swap in a directory that notes calls or one that throws.
class MatchingTest : public ::testing::Test, public RoomsDriver {
 public:
  explicit MatchingTest(net::Limits limits = {}, std::shared_ptr<Directory> directory = {})
      : RoomsDriver(limits, "TOKEN", std::move(directory)) {}

  // A connection to `code` from `address`, saying `hello`.
  ConnectionId open(std::string_view code, std::string_view hello,
                    std::string_view address = "client 1") {
    const ConnectionId id = connect(code, address);
    send(id, std::string(hello));
    return id;
  }
  void send(ConnectionId id, const std::string& line) { receive(id, line + "\n"); }
};

TEST_F(MatchingTest, AMatcherJoinsTheRoomThatWaitsAndTheNextOneOpensItsOwn) {
  const auto ana = open("AAAAAA", "zeva 1 match", "client 1");
  EXPECT_EQ(take(ana), "room AAAAAA\n");
  const auto bia = open("BBBBBB", "zeva 1 match", "client 2");
  EXPECT_EQ(take(bia), "match AAAAAA\n");
  EXPECT_EQ(closedWith(bia), net::kSentElsewhere);
  close(bia);
  const auto guest = open("AAAAAA", "zeva 1 join", "client 2");
  EXPECT_TRUE(take(guest).starts_with("joined AAAAAA TOKEN"));
  EXPECT_EQ(take(ana), "guest joined\n");
  // The seat is taken: the next stranger waits in a room of his own.
  const auto cai = open("CCCCCC", "zeva 1 match", "client 3");
  EXPECT_EQ(take(cai), "room CCCCCC\n");
  // A room by code is never offered.
  const auto private_ = open("DDDDDD", "zeva 1 host", "client 4");
  const auto dan = open("EEEEEE", "zeva 1 match", "client 5");
  EXPECT_EQ(take(dan), "match CCCCCC\n");
  EXPECT_EQ(take(private_), "room DDDDDD\n");
}

TEST_F(MatchingTest, AFloodOfMatchesFromOneAddressHoldsOneRoomAtATime) {
  open("AAAAAA", "zeva 1 match", "client 1");
  // Bia is sent to Ana's room, does not go, and asks again: two rooms wait.
  EXPECT_EQ(take(open("FFFFFF", "zeva 1 match", "client 2")), "match AAAAAA\n");
  // AAAAAA is not given to client 2 a second time, so a new room opens; the flood below then finds
  // both open.
  EXPECT_EQ(take(open("BBBBBB", "zeva 1 match", "client 2")), "room BBBBBB\n");
  std::set<std::string> held;
  for (int i = 0; i < 10; ++i) {
    const auto flood = open("CCCCCC", "zeva 1 match", "client 9");
    held.insert(take(flood));
    close(flood);
  }
  // Both codes turn up and nothing else: none of the ten asks opened CCCCCC, which is also why the
  // flood can reuse that code.
  EXPECT_EQ(held, (std::set<std::string>{"match AAAAAA\n", "match BBBBBB\n"}));
  // Had the flood kept both seats, the answer would be `room DDDDDD`; which of the two rooms is
  // left does not matter, hence the prefix.
  const auto stranger = open("DDDDDD", "zeva 1 match", "client 3");
  EXPECT_TRUE(take(stranger).starts_with("match "));
}

TEST(Matching, AnOpenedMatchCountsAsARoomOfItsAddress) {
  net::Limits limits;
  limits.roomsPerAddress = 2;
  // TEST_F builds its fixture without arguments, so limits need a fixture made by hand; TestBody
  // is pure virtual in ::testing::Test and must be defined, though it is not called.
  struct Fixture : MatchingTest {
    explicit Fixture(net::Limits limits) : MatchingTest(limits) {}
    void TestBody() override {}
  } test(limits);
  EXPECT_EQ(test.take(test.open("AAAAAA", "zeva 1 host")), "room AAAAAA\n");
  EXPECT_EQ(test.take(test.open("BBBBBB", "zeva 1 match")), "room BBBBBB\n");
  // All three hellos come from the default address, client 1: one hosted room and one opened by
  // matching make the two allowed, so the third is refused though BBBBBB waits.
  EXPECT_EQ(test.take(test.open("CCCCCC", "zeva 1 match")),
            "refused " + std::string(net::reason::kTooManyRooms) + "\n");
  // A code in use is refused as for a host, who draws another.
  EXPECT_EQ(test.take(test.open("AAAAAA", "zeva 1 match", "client 2")),
            "refused " + std::string(net::reason::kCodeTaken) + "\n");
}

TEST_F(MatchingTest, AStrangerWhoLeavesBeforeHisFirstKeyGivesTheSeatBack) {
  // Ana's output is not taken until the end, so the last check sees her whole history in order.
  const auto ana = open("AAAAAA", "zeva 1 match", "client 1");
  open("BBBBBB", "zeva 1 match", "client 2");
  const auto bia = open("AAAAAA", "zeva 1 join", "client 2");
  close(bia);
  EXPECT_EQ(take(open("CCCCCC", "zeva 1 match", "client 3")), "match AAAAAA\n");
  const auto cai = open("AAAAAA", "zeva 1 join", "client 3");
  EXPECT_TRUE(take(cai).starts_with("joined AAAAAA"));
  send(cai, "key %0D");
  close(cai);
  // He played: the seat stays his, and the next stranger opens a room.
  EXPECT_EQ(take(open("DDDDDD", "zeva 1 match", "client 4")), "room DDDDDD\n");
  EXPECT_EQ(take(ana),
            "room AAAAAA\nguest joined\nguest left\nguest joined\nkey %0D\nguest left\n");
}

TEST_F(MatchingTest, ARoomWhoseHostLeftIsNotOffered) {
  close(open("AAAAAA", "zeva 1 match", "client 1"));
  EXPECT_EQ(take(open("BBBBBB", "zeva 1 match", "client 2")), "room BBBBBB\n");
}

TEST_F(MatchingTest, WatchAnyWatchesAPublicBattleOnly) {
  const auto host = open("AAAAAA", "zeva 1 host", "client 1");
  send(host, "scene 1");
  EXPECT_EQ(take(open("BBBBBB", "zeva 1 watch any", "client 2")), "refused no such room\n");
  const auto ana = open("CCCCCC", "zeva 1 match", "client 3");
  // Sent before the watcher comes, so `scene 2` in his first answer shows that a latecomer gets
  // the scene already sent.
  send(ana, "scene 2");
  const auto watcher = open("DDDDDD", "zeva 1 watch any", "client 2");
  EXPECT_EQ(take(watcher), "watching CCCCCC\nscene 2\n");
  send(ana, "t 1 0");
  EXPECT_EQ(take(watcher), "t 1 0\n");
  close(ana);
  EXPECT_EQ(take(watcher), "host left\n");
}

// A directory that notes which rooms are said to wait still.
class NotingDirectory : public MemoryDirectory {
 public:
  void stillWaits(const std::string& code) override { waiting.push_back(code); }
  std::vector<std::string> waiting;
};

TEST(Matching, TheRoomsThatWaitAreSaidToWaitStillAtEachSweep) {
  const auto directory = std::make_shared<NotingDirectory>();
  struct Fixture : MatchingTest {
    explicit Fixture(std::shared_ptr<Directory> directory) : MatchingTest({}, directory) {}
    void TestBody() override {}
  } test(directory);
  test.open("AAAAAA", "zeva 1 match", "client 1");
  test.open("BBBBBB", "zeva 1 host", "client 2");
  test.open("CCCCCC", "zeva 1 match", "client 3");
  test.open("CCCCCC", "zeva 1 join", "client 4");
  // AAAAAA alone was opened by matching and still has a free seat: BBBBBB was hosted by code and
  // CCCCCC has its guest. One entry also means one call in this sweep.
  test.rooms_.sweep(2000);
  EXPECT_EQ(directory->waiting, std::vector<std::string>{"AAAAAA"});
}

// A directory out of reach, as a Redis that has stopped.
class UnreachableDirectory : public Directory {
 public:
  void offer(const std::string&) override { fail(); }
  void seatTaken(const std::string&) override { fail(); }
  void ended(const std::string&) override { fail(); }
  std::optional<std::string> take(const std::string&) override { fail(); }
  std::optional<std::string> anyBattle() override { fail(); }
  void tick() override { fail(); }

 private:
  // Being noreturn lets take() and anyBattle() end without a return value. stillWaits() is not
  // overridden, so that call keeps the base class's behaviour.
  [[noreturn]] static void fail() { throw DirectoryUnavailable("the directory is gone"); }
};

TEST(Matching, WithoutItsDirectoryMatchingIsRefusedInOneLineAndRoomsByCodeGoOn) {
  struct Fixture : MatchingTest {
    Fixture() : MatchingTest({}, std::make_shared<UnreachableDirectory>()) {}
    void TestBody() override {}
  } test;
  const std::string refused = "refused " + std::string(net::reason::kNoMatching) + "\n";
  EXPECT_EQ(test.take(test.open("AAAAAA", "zeva 1 match")), refused);
  EXPECT_EQ(test.take(test.open("BBBBBB", "zeva 1 watch any")), refused);
  const auto host = test.open("CCCCCC", "zeva 1 host");
  EXPECT_EQ(test.take(host), "room CCCCCC\n");
  EXPECT_TRUE(test.take(test.open("CCCCCC", "zeva 1 join", "client 2")).starts_with("joined"));
  // The sweep has to return though this directory throws, and the count of one shows that the
  // refused match left no room AAAAAA behind.
  test.rooms_.sweep(2000);
  EXPECT_EQ(test.rooms_.roomCount(), 1u);
}

}  // namespace
}  // namespace zeva::relay
