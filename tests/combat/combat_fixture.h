#pragma once

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "game/game.h"
#include "machine/machine.h"

namespace zeva::testing {

// Virtual time as headless, but keys are pressed at a given keyboard read (counted from
// 1), so that tests can aim a key at one exact poll of an animation.
class PollBackend : public HeadlessBackend {
 public:
  void pollKeys(KeyBuffer& keys, PollState) override {
    ++polls;
    auto key = atPoll.find(polls);
    if (key != atPoll.end()) keys.press(key->second);
    if (polls > 5'000'000) throw std::runtime_error("the game never stopped reading keys");
  }

  std::map<int, std::string> atPoll;
  int polls = 0;
};

class CombatTest : public ::testing::Test {
 protected:
  CombatTest() {
    machine.screen.openScreen();
    machine.speaker.setObserver(&sounds);
    resetBattle(game, "ANA", "BIA");
    resetSortie(game);
    game.battle.jetSize = 12;
    game.battle.floorY = 330;
    game.jet(1).y = 250;
    game.jet(2).y = 250;
  }

  Screen& screen() { return machine.screen; }

  // The frequencies of every tone() call so far, in order.
  std::vector<int> toneFrequencies() const {
    std::vector<int> frequencies;
    for (const auto& entry : sounds.entries) {
      if (entry.kind == SoundLog::Kind::Tone) frequencies.push_back(entry.frequency);
    }
    return frequencies;
  }
  bool playedNotes() const {
    for (const auto& entry : sounds.entries) {
      if (entry.kind == SoundLog::Kind::Note) return true;
    }
    return false;
  }

  void fillBox(float x1, float y1, float x2, float y2, float colour) {
    screen().drawLine(x1, y1, x2, y2, colour, LineKind::FilledBox);
  }

  // How many pixels of the colour lie in the rectangle, both corners included.
  int countColour(int x1, int y1, int x2, int y2, int colour) const {
    int count = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) count += machine.screen.pixelAt(x, y) == colour;
    }
    return count;
  }

  // True when the text cells at (row, column) look exactly as printText draws the text
  // (code page 437) in the colour, in their top pixelRows rows.
  bool showsText(int row, int column, std::string_view text, int colour, int pixelRows = 16) const {
    Screen reference;
    reference.openScreen();
    reference.setColor(colour);
    reference.locate(row, column);
    reference.printText(text, AfterText::StayOnRow);
    const int x1 = 8 * (column - 1), x2 = x1 + 8 * static_cast<int>(text.size()) - 1;
    for (int y = 16 * (row - 1); y < 16 * (row - 1) + pixelRows; ++y) {
      for (int x = x1; x <= x2; ++x) {
        if (machine.screen.pixelAt(x, y) != reference.pixelAt(x, y)) return false;
      }
    }
    return true;
  }

  PollBackend backend;
  Machine machine{backend, 10 * 3600.0};
  Game game{machine};
  SoundLog sounds;
};

}  // namespace zeva::testing
