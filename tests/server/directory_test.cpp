#include "server/directory.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace zeva::relay {
namespace {

constexpr DirectoryTimes kTimes{60, 10};

// A directory on a clock of the test's own, whose rooms the test says are gone.
struct DirectoryFixture {
  double now = 1000;
  std::set<std::string> gone;
  MemoryDirectory directory{kTimes, [this] { return now; },
                            [this](const std::string& code) { return !gone.contains(code); }};
};

// One step a line: `offer CODE`, `taken CODE` (its seat), `ended CODE`, `gone CODE` (its
// host left without a word), `wait SECONDS`, `take MATCHER -> CODE` (or `-> none`).
struct DirectoryCase {
  const char* name;
  std::vector<std::string> steps;
};

const DirectoryCase kCases[] = {
    {"two matchers and one room", {"offer AAAAAA", "take m1 -> AAAAAA", "take m2 -> none"}},
    {"one matcher and two rooms: it holds one at a time",
     {"offer AAAAAA", "wait 1", "offer BBBBBB", "take m1 -> AAAAAA", "take m1 -> BBBBBB",
      "take m2 -> AAAAAA", "take m3 -> none"}},
    {"a room that ends while taken does not come back",
     {"offer AAAAAA", "take m1 -> AAAAAA", "ended AAAAAA", "wait 11", "take m2 -> none"}},
    {"a room whose host left while it was taken does not come back",
     {"offer AAAAAA", "take m1 -> AAAAAA", "gone AAAAAA", "take m1 -> none", "wait 11",
      "take m2 -> none"}},
    {"a stale entry is skipped",
     {"offer AAAAAA", "offer BBBBBB", "gone AAAAAA", "take m1 -> BBBBBB", "take m2 -> none"}},
    {"an entry runs out", {"offer AAAAAA", "wait 60", "take m1 -> none"}},
    {"a room taken but not joined goes back",
     {"offer AAAAAA", "take m1 -> AAAAAA", "wait 9", "take m2 -> none", "wait 1",
      "take m2 -> AAAAAA"}},
    {"a seat taken is never given again",
     {"offer AAAAAA", "take m1 -> AAAAAA", "taken AAAAAA", "take m1 -> none", "wait 11",
      "take m2 -> none"}},
    {"a room offered again after its guest left at once",
     {"offer AAAAAA", "take m1 -> AAAAAA", "taken AAAAAA", "offer AAAAAA", "take m2 -> AAAAAA"}},
    {"the oldest room first",
     {"offer BBBBBB", "wait 1", "offer AAAAAA", "take m1 -> BBBBBB", "take m2 -> AAAAAA"}},
};

class DirectoryCases : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(DirectoryCases, Run) {
  DirectoryFixture fixture;
  for (const auto& step : GetParam().steps) {
    std::istringstream words(step);
    std::string action, argument, arrow, expected;
    words >> action >> argument >> arrow >> expected;
    if (action == "offer") {
      fixture.gone.erase(argument);
      fixture.directory.offer(argument);
    } else if (action == "taken") {
      fixture.directory.seatTaken(argument);
    } else if (action == "ended") {
      fixture.directory.ended(argument);
    } else if (action == "gone") {
      fixture.gone.insert(argument);
    } else if (action == "wait") {
      fixture.now += std::stod(argument);
    } else {
      ASSERT_EQ(action, "take") << step;
      EXPECT_EQ(fixture.directory.take(argument).value_or("none"), expected) << step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Directory, DirectoryCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

TEST(Directory, AnyBattleIsAPublicRoomUntilItEnds) {
  DirectoryFixture fixture;
  EXPECT_FALSE(fixture.directory.anyBattle());
  fixture.directory.offer("AAAAAA");
  fixture.directory.offer("BBBBBB");
  fixture.directory.seatTaken("AAAAAA");
  std::set<std::string> seen;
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
    std::map<std::string, std::string> holding;  // matcher -> room
    int nextRoom = 0;
    const auto eligible = [&](const std::string& code) {
      const Room& room = rooms.at(code);
      const bool held = !room.holder.empty() && room.claimedUntil > fixture.now;
      return !room.seated && !room.ended && !fixture.gone.contains(code) &&
             room.offeredAt + kTimes.waitSeconds > fixture.now && !held;
    };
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
      if (!room.holder.empty()) holding.erase(room.holder);
      room.holder = matcher;
      room.claimedUntil = fixture.now + kTimes.claimSeconds;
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
    fixture.now += kTimes.claimSeconds;
    std::set<std::string> waiting;
    for (const auto& [code, room] : rooms) {
      if (eligible(code)) waiting.insert(code);
    }
    std::set<std::string> found;
    for (int i = 0; i < 1000; ++i) {
      const auto code = take("late" + std::to_string(i));
      if (!code) break;
      EXPECT_TRUE(found.insert(*code).second) << *code << " found twice";
    }
    EXPECT_EQ(found, waiting);
  }
}

}  // namespace
}  // namespace zeva::relay
