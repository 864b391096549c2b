#pragma once

// The directory's cases, run against each kind of directory.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "server/directory.h"

namespace zeva::relay {

// Short times, so that the cases can wait them out.
inline constexpr DirectoryTimes kCaseTimes{60, 10};

// One step a line: `offer CODE`, `taken CODE` (its seat), `ended CODE`, `gone CODE` (its
// host left without a word), `wait SECONDS`, `take MATCHER -> CODE` (or `-> none`).
struct DirectoryCase {
  const char* name;
  std::vector<std::string> steps;
};

inline const DirectoryCase kDirectoryCases[] = {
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

// A case shows as its name in the test lists.
inline void PrintTo(const DirectoryCase& directoryCase, std::ostream* out) {
  *out << directoryCase.name;
}

// What a case does to a directory and its rooms.
class DirectoryDriver {
 public:
  virtual ~DirectoryDriver() = default;
  virtual void offer(const std::string& code) = 0;
  virtual void seatTaken(const std::string& code) = 0;
  virtual void ended(const std::string& code) = 0;
  virtual void gone(const std::string& code) = 0;
  virtual void wait(double seconds) = 0;
  virtual std::optional<std::string> take(const std::string& matcher) = 0;
};

inline void runDirectoryCase(const DirectoryCase& directoryCase, DirectoryDriver& driver) {
  for (const auto& step : directoryCase.steps) {
    std::istringstream words(step);
    std::string action, argument, arrow, expected;
    words >> action >> argument >> arrow >> expected;
    if (action == "offer") {
      driver.offer(argument);
    } else if (action == "taken") {
      driver.seatTaken(argument);
    } else if (action == "ended") {
      driver.ended(argument);
    } else if (action == "gone") {
      driver.gone(argument);
    } else if (action == "wait") {
      driver.wait(std::stod(argument));
    } else {
      ASSERT_EQ(action, "take") << step;
      EXPECT_EQ(driver.take(argument).value_or("none"), expected) << step;
    }
  }
}

inline std::string directoryCaseName(const ::testing::TestParamInfo<DirectoryCase>& info) {
  std::string name;
  for (const char c : std::string(info.param.name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

}  // namespace zeva::relay
