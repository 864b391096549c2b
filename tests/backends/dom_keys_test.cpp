#include "backends/web/dom_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/keyboard.h"

namespace zeva {
namespace {

struct DomKeyCase {
  const char* name;
  std::string key;
};

TEST(DomKeys, TurnsBrowserKeyNamesIntoTheWindowsKeyStrings) {
  const DomKeyCase cases[] = {
      {"a", "a"},
      {"A", "A"},
      {" ", " "},
      {".", "."},
      {"Enter", "\r"},
      {"Escape", "\x1b"},
      {"Backspace", "\b"},
      {"Tab", "\t"},
      {"ArrowUp", keys::extended(keys::kUp)},
      {"ArrowRight", keys::extended(keys::kRight)},
      {"Delete", keys::extended(keys::kDelete)},
      {"PageDown", keys::extended(keys::kPageDown)},
      {"F10", keys::extended(keys::kF1 + 9)},
      {"\xC3\xA9", "\x82"},  // é is in code page 437
      {"\xC3\xA3", "a"},     // ã is not: its base letter
      {"\xE2\x82\xAC", ""},  // the euro sign has no stand-in
      {"Shift", ""},
      {"Dead", ""},
      {"F11", ""},  // full screen, the page's own
      {"", ""},
      {"\x7F", ""},
      {"\xC3", ""},  // a cut UTF-8 sequence
  };
  for (const DomKeyCase& test : cases) {
    EXPECT_EQ(keyFromDomName(test.name), test.key) << "key name '" << test.name << "'";
  }
}

}  // namespace
}  // namespace zeva
