/*
 * Translates key names to the strings the keyboard delivers and back, using one table for both
 * directions so that the two cannot drift apart.
 */
#include "machine/key_names.h"

#include <gtest/gtest.h>

#include "machine/keyboard.h"

namespace zeva {
namespace {

TEST(KeyNames, NamesAndTheirInverse) {
  const struct {
    const char* name;
    // A std::string, because an extended key is a zero byte followed by its code, and a C string
    // would end at that zero.
    std::string key;
  } cases[] = {{"enter", "\r"},
               {"esc", "\x1b"},
               {"space", " "},
               {"backspace", "\b"},
               {"tab", "\t"},
               {"up", keys::extended(72)},
               {"down", keys::extended(80)},
               {"left", keys::extended(75)},
               {"right", keys::extended(77)},
               {"insert", keys::extended(82)},
               {"delete", keys::extended(83)},
               {"home", keys::extended(71)},
               {"end", keys::extended(79)},
               {"pageup", keys::extended(73)},
               {"pagedown", keys::extended(81)},
               {"f1", keys::extended(59)},
               {"f10", keys::extended(68)},
               {"a", "a"},
               {"S", "S"},
               {".", "."},
               {"#", "#"},
               {"ç", "\x87"}};
  for (const auto& c : cases) {
    EXPECT_EQ(keyFromName(c.name), c.key) << c.name;
    EXPECT_EQ(nameOfKey(c.key), c.name) << c.name;
  }
  EXPECT_EQ(keyFromName("f11"), std::nullopt);
  EXPECT_EQ(keyFromName(""), std::nullopt);
  // A key without a name is still reported, by its byte values: 0 and 30.
  EXPECT_EQ(nameOfKey(keys::extended(30)), "code-0-30");
}

}  // namespace
}  // namespace zeva
