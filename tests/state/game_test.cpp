/*
 * Checks how discardKeys empties the keyboard's queue, with keys pressed into a headless machine.
 */
#include <gtest/gtest.h>

#include "backends/headless/headless_backend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "state/game_state.h"

namespace zeva {
namespace {

TEST(DiscardKeys, DropsTheRunOfOneKeyAndTheFirstOtherOrEverything) {
  HeadlessBackend backend;
  Machine machine{backend, 0};
  GameState game{machine};
  for (const char* key : {"\r", "\r", "x", "y"}) machine.keyboard.press(key);
  // Both Enter presses go, and x as the first other key with them, so only y is left.
  game.discardKeys(keys::kEnter);
  EXPECT_EQ(machine.keyboard.pending(), 1u);
  EXPECT_EQ(game.readKey(), "y");

  for (const char* key : {"a", " ", "\r"}) machine.keyboard.press(key);
  game.discardKeys();
  EXPECT_EQ(machine.keyboard.pending(), 0u);
}

}  // namespace
}  // namespace zeva
