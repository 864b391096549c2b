#include "text/option_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zeva {
namespace {

// The arguments read as options that all take a value, one "flag=value" each
// ("flag" alone where none is left).
std::vector<std::string> readAll(const std::vector<std::string>& arguments) {
  std::vector<std::string> read;
  OptionReader reader(arguments);
  while (reader.next()) {
    std::string option(reader.flag());
    if (const auto value = reader.takeValue()) option += "=" + *value;
    read.push_back(option);
  }
  return read;
}

TEST(OptionReader, TakesAValueAfterItsEqualsSignOrAsTheNextArgument) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> read;
  } cases[] = {
      {{}, {}},
      {{"--scene", "3", "--clock=10:00:00"}, {"--scene=3", "--clock=10:00:00"}},
      {{"--name=a=b"}, {"--name=a=b"}},
      {{"--name="}, {"--name="}},
      {{"--name", ""}, {"--name="}},
      // A value is taken as it comes, even one that looks like an option.
      {{"--record", "--mute"}, {"--record=--mute"}},
      {{"--scene"}, {"--scene"}},
      {{"word", "next"}, {"word=next"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readAll(c.arguments), c.read) << testing::PrintToString(c.arguments);
}

TEST(OptionReader, AValueThatMayBeLeftOutIsThereUnlessAnOptionOrTheEndFollows) {
  const struct {
    std::vector<std::string> arguments;
    bool follows;
  } cases[] = {
      {{"--host"}, false},
      {{"--host", "--window"}, false},
      {{"--host", "ws://127.0.0.1:7312"}, true},
      {{"--host="}, true},
      {{"--host=ws://127.0.0.1:7312", "--window"}, true},
  };
  for (const auto& c : cases) {
    OptionReader reader(c.arguments);
    ASSERT_TRUE(reader.next());
    EXPECT_EQ(reader.flag(), "--host");
    EXPECT_EQ(reader.valueFollows(), c.follows) << testing::PrintToString(c.arguments);
    EXPECT_EQ(reader.hasAttachedValue(), c.arguments[0] != "--host");
  }
}

}  // namespace
}  // namespace zeva
