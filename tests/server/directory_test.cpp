/*
 * Runs an in-memory directory of waiting rooms against a clock and a set of vanished rooms that
 * the tests change by hand, so sixty-second waits pass without sleeping. The shared cases reach it
 * through a driver that turns each scripted step into a directory call or a change to that state.
 * A separate test draws battles at random, and the last one plays seeded random steps while
 * keeping its own model of the rooms, checking each take against the model before updating it.
 */
#include "server/directory.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/server/directory_cases.h"

namespace zeva::relay {
namespace {

// A directory on a clock of the test's own, whose rooms the test says are gone.
struct DirectoryFixture {
  // Declared before the directory, whose callbacks read it and `gone` through `this`; a copied or
  // moved fixture would leave them pointing at the old one.
  double now = 1000;
  std::set<std::string> gone;
  MemoryDirectory directory{kCaseTimes, [this] { return now; },
                            [this](const std::string& code) { return !gone.contains(code); }};
};

class MemoryDriver : public DirectoryDriver {
 public:
  void offer(const std::string& code) override {
    // A code marked gone earlier counts as present again once it is offered.
    fixture_.gone.erase(code);
    fixture_.directory.offer(code);
  }
  void seatTaken(const std::string& code) override { fixture_.directory.seatTaken(code); }
  void ended(const std::string& code) override { fixture_.directory.ended(code); }
  // The directory is not told; it can learn of this only through its callback.
  void gone(const std::string& code) override { fixture_.gone.insert(code); }
  void wait(double seconds) override { fixture_.now += seconds; }
  std::optional<std::string> take(const std::string& matcher) override {
    return fixture_.directory.take(matcher);
  }

 private:
  DirectoryFixture fixture_;
};

class DirectoryCases : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryCases, Run) {
  MemoryDriver driver;
  runDirectoryCase(GetParam(), driver);
}

INSTANTIATE_TEST_SUITE_P(Directory, DirectoryCases, ::testing::ValuesIn(kDirectoryCases),
                         directoryCaseName);

TEST(Directory, AnyBattleIsAPublicRoomUntilItEnds) {
  DirectoryFixture fixture;
  EXPECT_FALSE(fixture.directory.anyBattle());
  fixture.directory.offer("AAAAAA");
  fixture.directory.offer("BBBBBB");
  fixture.directory.seatTaken("AAAAAA");
  std::set<std::string> seen;
  // A set drops repeats, so a single "none" among the draws would also fail the comparison.
  for (int i = 0; i < 100; ++i) seen.insert(fixture.directory.anyBattle().value_or("none"));
  EXPECT_EQ(seen, (std::set<std::string>{"AAAAAA", "BBBBBB"}));
  fixture.directory.ended("AAAAAA");
  fixture.directory.ended("BBBBBB");
  EXPECT_FALSE(fixture.directory.anyBattle());
}

// Hosts come and go, matchers take rooms and often sit down, the clock runs: a room is
// never handed out while another matcher holds it or its seat is taken, a take finds
// nothing only when nothing waits, and at the end every waiting room is found.
TEST(Directory, ManyMatchersAndHostsInterleaved) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    DirectoryFixture fixture;
    std::mt19937 random(seed);
    struct Room {
      double offeredAt = 0;
      bool seated = false;
      bool ended = false;
      std::string holder;  // the matcher holding it
      double claimedUntil = 0;
    };
    std::map<std::string, Room> rooms;
    // Mirrors `Room::holder` the other way round, so both change together.
    std::map<std::string, std::string> holding;  // matcher -> room
    int nextRoom = 0;
    // Both limits are exclusive: a room offered at 1000 no longer waits at 1060, and one claimed
    // at 1000 is free again at 1010.
    const auto eligible = [&](const std::string& code) {
      const Room& room = rooms.at(code);
      const bool held = !room.holder.empty() && room.claimedUntil > fixture.now;
      return !room.seated && !room.ended && !fixture.gone.contains(code) &&
             room.offeredAt + kCaseTimes.waitSeconds > fixture.now && !held;
    };
    // The check runs before the matcher's earlier room is released, so that room still counts as
    // held and must not be the answer. The release then happens even when nothing was found.
    const auto take = [&](const std::string& matcher) {
      const auto code = fixture.directory.take(matcher);
      if (!code) {
        for (const auto& [other, room] : rooms) {
          EXPECT_FALSE(eligible(other)) << other << " waits but was not found";
        }
      } else {
        EXPECT_TRUE(rooms.contains(*code) && eligible(*code)) << *code << " handed out";
      }
      if (const auto before = holding.find(matcher); before != holding.end()) {
        rooms.at(before->second).holder.clear();
        holding.erase(before);
      }
      if (!code) return code;
      Room& room = rooms.at(*code);
      // A lapsed claim leaves its holder's name behind; without this, that matcher's next take
      // would clear the new holder.
      if (!room.holder.empty()) holding.erase(room.holder);
      room.holder = matcher;
      room.claimedUntil = fixture.now + kCaseTimes.claimSeconds;
      holding[matcher] = *code;
      return code;
    };
    for (int step = 0; step < 3000; ++step) {
      const int what = static_cast<int>(random() % 100);
      const std::string matcher = "m" + std::to_string(random() % 12);
      if (what < 20) {
        const std::string code = "R" + std::to_string(nextRoom++);
        rooms[code].offeredAt = fixture.now;
        fixture.directory.offer(code);
      } else if (what < 70) {
        const auto code = take(matcher);
        // Most matchers sit down at once.
        if (code && random() % 4 != 0) {
          rooms.at(*code).seated = true;
          rooms.at(*code).holder.clear();
          holding.erase(matcher);
          fixture.directory.seatTaken(*code);
        }
      } else if (what < 80 && !rooms.empty()) {
        auto room = rooms.begin();
        // May pick a room already seated, ended or gone, so late and repeated endings are
        // exercised too.
        std::advance(room, random() % rooms.size());
        if (random() % 2) {
          room->second.ended = true;
          fixture.directory.ended(room->first);
        } else if (fixture.gone.size() < 20) {
          fixture.gone.insert(room->first);
        }
      } else {
        fixture.now += random() % 4;
      }
    }
    // Lets the remaining claims lapse, so rooms held but never joined count as waiting unless
    // their own time ran out.
    fixture.now += kCaseTimes.claimSeconds;
    std::set<std::string> waiting;
    for (const auto& [code, room] : rooms) {
      if (eligible(code)) waiting.insert(code);
    }
    std::set<std::string> found;
    for (int i = 0; i < 1000; ++i) {
      // A new name each time, since a returning matcher would release his earlier room and it
      // could be found twice.
      const auto code = take("late" + std::to_string(i));
      if (!code) break;
      EXPECT_TRUE(found.insert(*code).second) << *code << " found twice";
    }
    EXPECT_EQ(found, waiting);
  }
}

}  // namespace
}  // namespace zeva::relay
