// The directory in a redis-server of the test's own, several relays sharing it.
#include "server/redis_directory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <thread>

#include "net/protocol.h"
#include "tests/server/directory_cases.h"
#include "tests/server/redis_process.h"

namespace zeva::relay {
namespace {

using namespace std::chrono_literals;

// The room code of a number, so that every room of a run has its own.
std::string codeOf(unsigned number) {
  // The number is written in base n, the alphabet's size, lowest digit first: 0 gives the first
  // character throughout, and n gives the second character in second place. Codes differ for
  // numbers below n to the power of the code's length; above that they repeat.
  std::string code;
  for (std::size_t i = 0; i < net::kRoomCodeLength; ++i) {
    code += net::kRoomCodeAlphabet[number % net::kRoomCodeAlphabet.size()];
    number /= static_cast<unsigned>(net::kRoomCodeAlphabet.size());
  }
  return code;
}

class RedisDirectoryTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (!RedisProcess::installed()) {
      GTEST_SKIP() << "redis-server is needed (scripts/install-deps.sh)";
    }
    redis_ = std::make_unique<RedisProcess>();
    ASSERT_TRUE(redis_->started()) << "redis-server did not start";
  }

  // Made afresh for each directory, but all point at the one server and read the one now_, so
  // adding to now_ ages rooms for them all at once. The clock keeps a pointer to the fixture, so
  // no directory may outlive the test.
  RedisSettings settings() {
    RedisSettings settings = readRedisAddress(redis_->url());
    settings.times = kCaseTimes;
    settings.clock = [this] { return now_; };
    settings.retryPause = 100ms;
    return settings;
  }

  std::unique_ptr<RedisProcess> redis_;
  double now_ = 1000;
};

// Each room on a relay of its own, which stops when the room is gone; matchers on another.
class RedisDriver : public DirectoryDriver {
 public:
  explicit RedisDriver(std::function<RedisSettings()> settings)
      : settings_(std::move(settings)), matchers_(settings_()) {}
  void offer(const std::string& code) override {
    auto& relay = rooms_[code];
    if (!relay) relay = std::make_unique<RedisDirectory>(settings_());
    relay->offer(code);
  }
  void seatTaken(const std::string& code) override { rooms_.at(code)->seatTaken(code); }
  void ended(const std::string& code) override { rooms_.at(code)->ended(code); }
  // Destroying the directory stands for its relay stopping: ended() is not called, so the others
  // must find out without it that the room is no longer live.
  void gone(const std::string& code) override { rooms_.erase(code); }
  void wait(double) override {}
  std::optional<std::string> take(const std::string& matcher) override {
    return matchers_.take(matcher);
  }

 private:
  // Has to stay declared ahead of matchers_, whose construction calls it.
  std::function<RedisSettings()> settings_;
  RedisDirectory matchers_;
  std::map<std::string, std::unique_ptr<RedisDirectory>> rooms_;
};

class RedisDirectoryCases : public RedisDirectoryTest,
                            public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(RedisDirectoryCases, Run) {
  // The cases' codes are in the alphabet; their clock is the test's.
  class Driver : public RedisDriver {
   public:
    // The base class calls the lambda while it builds matchers_, before test_ is set, so the
    // lambda captures the constructor's argument and not the member.
    Driver(RedisDirectoryCases& test)
        : RedisDriver([&test] { return test.settings(); }), test_(test) {}
    void wait(double seconds) override { test_.now_ += seconds; }

   private:
    RedisDirectoryCases& test_;
  } driver(*this);
  runDirectoryCase(GetParam(), driver);
}

INSTANTIATE_TEST_SUITE_P(RedisDirectory, RedisDirectoryCases, ::testing::ValuesIn(kDirectoryCases),
                         directoryCaseName);

TEST_F(RedisDirectoryTest, AnyBattleIsALivePublicRoom) {
  RedisDirectory relay(settings());
  EXPECT_FALSE(relay.anyBattle());
  {
    // The inner scope ends this relay without ended(), which must be enough to take BBBBBB out of
    // anyBattle().
    RedisDirectory other(settings());
    other.offer("BBBBBB");
    EXPECT_EQ(relay.anyBattle(), "BBBBBB");
  }
  // Its relay stopped.
  EXPECT_FALSE(relay.anyBattle());
  relay.offer("AAAAAA");
  relay.seatTaken("AAAAAA");
  // A full room still counts: seatTaken() ends its waiting, not its battle.
  EXPECT_EQ(relay.anyBattle(), "AAAAAA");
  relay.ended("AAAAAA");
  EXPECT_FALSE(relay.anyBattle());
}

// Hosts and matchers on relays of their own, all at once: no room is taken twice, and
// the rooms nobody took are all still there.
TEST_F(RedisDirectoryTest, ManyRelaysAtOnceGiveNoSeatTwiceAndLoseNoRoom) {
  // Four hosts offer 600 rooms and the matchers ask 480 times, so at least 120 rooms are left for
  // the late pass. Host h offers numbers h*150 to h*150+149, so no two hosts share a code.
  constexpr unsigned kHosts = 4, kRoomsEach = 150, kMatchers = 6, kTakesEach = 80;
  std::vector<std::set<std::string>> taken(kMatchers);
  // The hosts' directories live in the test, not in the threads: one destroyed with its thread
  // would take its rooms along before the late pass.
  std::vector<std::unique_ptr<RedisDirectory>> hosts;
  for (unsigned h = 0; h < kHosts; ++h)
    hosts.push_back(std::make_unique<RedisDirectory>(settings()));
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (unsigned h = 0; h < kHosts; ++h) {
    threads.emplace_back([&, h] {
      // An exception that leaves a thread's function ends the whole program, so it is counted and
      // checked after the join.
      try {
        for (unsigned r = 0; r < kRoomsEach; ++r) hosts[h]->offer(codeOf(h * kRoomsEach + r));
      } catch (const DirectoryUnavailable&) {
        ++failures;
      }
    });
  }
  for (unsigned m = 0; m < kMatchers; ++m) {
    threads.emplace_back([&, m] {
      try {
        RedisDirectory relay(settings());
        for (unsigned t = 0; t < kTakesEach; ++t) {
          // An empty answer is no failure, since matchers may run ahead of the hosts. The name
          // differs on each take, so no take counts as the same matcher asking again.
          const auto code = relay.take("matcher-" + std::to_string(m) + "-" + std::to_string(t));
          if (code && !taken[m].insert(*code).second) ++failures;
        }
      } catch (const DirectoryUnavailable&) {
        ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(failures, 0);
  std::set<std::string> all;
  std::size_t count = 0;
  for (const auto& set : taken) {
    all.insert(set.begin(), set.end());
    // Repeats vanish in the union but not in the sum: sets {A} and {A, B} give a size of 2 and a
    // count of 3.
    count += set.size();
  }
  EXPECT_EQ(all.size(), count) << "a room was given to two matchers";
  RedisDirectory late(settings());
  for (unsigned i = 0; i < kHosts * kRoomsEach; ++i) {
    const auto code = late.take("late-" + std::to_string(i));
    if (!code) break;
    EXPECT_TRUE(all.insert(*code).second) << *code << " was given twice";
  }
  std::set<std::string> offered;
  for (unsigned i = 0; i < kHosts * kRoomsEach; ++i) offered.insert(codeOf(i));
  EXPECT_EQ(all, offered);
}

TEST_F(RedisDirectoryTest, ARedisStoppedMidRunIsOneLineAndComingBackWorksAgain) {
  RedisDirectory relay(settings());
  RedisDirectory other(settings());
  relay.offer("AAAAAA");
  redis_->stop();
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      other.take("m1");
      ADD_FAILURE() << "a take without Redis";
    } catch (const DirectoryUnavailable& error) {
      const std::string line = error.what();
      EXPECT_NE(line.find(redis_->url()), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
  EXPECT_THROW(relay.ended("AAAAAA"), DirectoryUnavailable);
  ASSERT_TRUE(redis_->start());
  // Longer than the retryPause of 100ms, so that the next call may try to connect again.
  std::this_thread::sleep_for(150ms);
  // What it held is gone with it; new rooms are found again.
  EXPECT_EQ(other.take("m1"), std::nullopt);
  relay.offer("BBBBBB");
  EXPECT_EQ(other.take("m2"), "BBBBBB");
}

TEST_F(RedisDirectoryTest, ARoomThatStillWaitsIsOfferedAgainToARedisStartedAfreshWithinItsTime) {
  RedisDirectory relay(settings());
  RedisDirectory other(settings());
  relay.offer("AAAAAA");
  // With W for waitSeconds, A is offered at 1000 and B at 999 + W; after the further second below,
  // A is W old and B is 1.
  now_ += kCaseTimes.waitSeconds - 1;
  relay.offer("BBBBBB");
  redis_->stop();
  ASSERT_TRUE(redis_->start());
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(other.take("m1"), std::nullopt);
  relay.stillWaits("AAAAAA");
  relay.stillWaits("BBBBBB");
  now_ += 1;
  // A has had its time; B is found, once.
  EXPECT_EQ(other.take("m2"), "BBBBBB");
  // B was taken by m2, so saying that it waits must not offer it a second time.
  relay.stillWaits("BBBBBB");
  EXPECT_EQ(other.take("m3"), std::nullopt);
}

TEST(RedisAddress, ReadsHostAndPortAndRefusesTheRestInOneLine) {
  EXPECT_EQ(readRedisAddress("redis://127.0.0.1:6380").port, 6380);
  EXPECT_EQ(readRedisAddress("redis://[::1]:6380").host, "::1");
  EXPECT_EQ(readRedisAddress("redis://localhost").port, 6379);
  for (const char* bad : {"127.0.0.1:6379", "redis://", "redis://host:0", "redis://host:99999",
                          "redis://host:63x", "redis://a b:1", "redis://[::1"}) {
    EXPECT_THROW(readRedisAddress(bad), std::invalid_argument) << bad;
  }
  try {
    readRedisAddress("redis://host:0/");
    ADD_FAILURE() << "taken";
  } catch (const std::invalid_argument& error) {
    // The whole address is quoted as given, with its closing slash, while the complaint names the
    // port: the slash is not what is refused.
    EXPECT_STREQ(error.what(),
                 "--directory takes redis://HOST:PORT, not 'redis://host:0/': the port is a "
                 "number from 1 to 65535");
  }
}

}  // namespace
}  // namespace zeva::relay
