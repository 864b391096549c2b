// Strangers meeting through zeva-server over loopback: one relay with its directory in
// memory, and two relays sharing a redis-server of the test's own.
#include <gtest/gtest.h>

#include "net/relay_client.h"
#include "tests/server/redis_process.h"
#include "tests/server/relay_process.h"

namespace zeva::relay {
namespace {

using namespace std::chrono_literals;
using net::RelayClient;

// A matcher's connection at a freshly drawn code, and the one line it is answered.
struct Match {
  std::unique_ptr<RelayClient> client;
  std::string answer;
};
Match match(const RelayProcess& relay, std::string_view code) {
  Match result{std::make_unique<RelayClient>(relay.room(code), net::matchHello()), ""};
  result.answer = receiveOne(*result.client);
  return result;
}

TEST(MatchingRelay, AMatcherMeetsTheRoomThatWaitsAndItsHostPlaysHim) {
  RelayProcess relay;
  auto ana = match(relay, "AAAAAA");
  ASSERT_EQ(ana.answer, "room AAAAAA");
  auto bia = match(relay, "BBBBBB");
  ASSERT_EQ(bia.answer, "match AAAAAA");
  EXPECT_TRUE(waitForEnd(*bia.client, 5s));
  EXPECT_NE(bia.client->endReason().find(net::kSentElsewhere), std::string::npos)
      << bia.client->endReason();
  RelayClient guest(relay.room("AAAAAA"), net::joinHello());
  EXPECT_TRUE(receiveOne(guest).starts_with("joined AAAAAA "));
  EXPECT_EQ(receiveOne(*ana.client), net::kGuestJoined);
  ana.client->send("scene 1");
  EXPECT_EQ(receiveOne(guest), "scene 1");
  guest.send("key %0D");
  EXPECT_EQ(receiveOne(*ana.client), "key %0D");
  RelayClient watcher(relay.room("CCCCCC"), net::watchAnyHello());
  EXPECT_EQ(receive(watcher, 2), (std::vector<std::string>{"watching AAAAAA", "scene 1"}));
}

class SharedDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RedisProcess::installed()) {
      GTEST_SKIP() << "redis-server is needed (scripts/install-deps.sh)";
    }
    redis_ = std::make_unique<RedisProcess>();
    ASSERT_TRUE(redis_->started());
    for (auto& relay : relays_) {
      relay =
          std::make_unique<RelayProcess>(std::vector<std::string>{"--directory", redis_->url()});
    }
  }

  std::unique_ptr<RedisProcess> redis_;
  std::unique_ptr<RelayProcess> relays_[2];
};

TEST_F(SharedDirectoryTest, ARoomOnOneRelayIsFoundFromTheOther) {
  auto ana = match(*relays_[0], "AAAAAA");
  ASSERT_EQ(ana.answer, "room AAAAAA");
  auto bia = match(*relays_[1], "BBBBBB");
  ASSERT_EQ(bia.answer, "match AAAAAA");
  RelayClient guest(relays_[0]->room("AAAAAA"), net::joinHello());
  EXPECT_TRUE(receiveOne(guest).starts_with("joined AAAAAA "));
  EXPECT_EQ(receiveOne(*ana.client), net::kGuestJoined);
  // The seat is taken: the next stranger, on either relay, waits in a room of his own.
  EXPECT_EQ(match(*relays_[1], "CCCCCC").answer, "room CCCCCC");
  // A battle on the other relay is named; it is watched there.
  RelayClient any(relays_[1]->room("DDDDDD"), net::watchAnyHello());
  const std::string named = receiveOne(any);
  ASSERT_TRUE(net::readWatchAnswer(named)) << named;
  const std::string battle = *net::readWatchAnswer(named);
  RelayProcess& holder = battle == "AAAAAA" ? *relays_[0] : *relays_[1];
  RelayClient watcher(holder.room(battle), net::watchHello());
  EXPECT_EQ(receiveOne(watcher), "watching " + battle);
}

TEST_F(SharedDirectoryTest, RedisStoppedMidRunRefusesMatchingInOneLineAndRoomsByCodeGoOn) {
  RelayClient host(relays_[0]->room("AAAAAA"), net::hostHello());
  ASSERT_EQ(receiveOne(host), "room AAAAAA");
  auto waiting = match(*relays_[0], "BBBBBB");
  ASSERT_EQ(waiting.answer, "room BBBBBB");
  redis_->stop();
  auto refused = match(*relays_[1], "CCCCCC");
  EXPECT_EQ(refused.answer, net::refusal(net::reason::kNoMatching));
  EXPECT_TRUE(waitForEnd(*refused.client, 5s));
  RelayClient guest(relays_[0]->room("AAAAAA"), net::joinHello());
  EXPECT_TRUE(receiveOne(guest).starts_with("joined AAAAAA "));
  RelayClient another(relays_[1]->room("DDDDDD"), net::hostHello());
  EXPECT_EQ(receiveOne(another), "room DDDDDD");
  // The public room plays on, its seat still open by its code.
  RelayClient stranger(relays_[0]->room("BBBBBB"), net::joinHello());
  EXPECT_TRUE(receiveOne(stranger).starts_with("joined BBBBBB "));
  EXPECT_EQ(receiveOne(*waiting.client), net::kGuestJoined);
}

}  // namespace
}  // namespace zeva::relay
