#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "backends/headless/script.h"
#include "game/flow.h"
#include "game/game.h"
#include "machine/codepage.h"
#include "machine/errors.h"
#include "machine/machine.h"

namespace zeva::testing {

// Title, Enter and both names: the game then waits in soldier 1's first key loop.
inline const std::string kRegister =
    "key enter\n"
    "type Ana\n"
    "key enter\n"
    "type Bia\n"
    "key enter\n";

inline Script scriptOf(const std::string& text) {
  std::istringstream in(text);
  return parseScript(in, "test script");
}

// Runs the game: true when the back end ended the run (a script used up), false when
// the game ended by itself.
inline bool runUntilEnd(Game& game) {
  try {
    runGame(game);
    return false;
  } catch (const ProgramEnd&) {
    return true;
  }
}

// The real game over the headless back end, starting at noon.
struct GameRun {
  explicit GameRun(const std::string& script, double startSecondsOfDay = 12 * 3600)
      : backend(scriptOf(script)), machine(backend, startSecondsOfDay), game(machine) {
    machine.speaker.setObserver(&sounds);
  }

  // True when the script ran out while the game waited, false when the game ended.
  bool run() { return runUntilEnd(game); }

  std::vector<SoundLog::Entry> tones() const {
    std::vector<SoundLog::Entry> found;
    for (const SoundLog::Entry& entry : sounds.entries) {
      if (entry.kind == SoundLog::Kind::Tone) found.push_back(entry);
    }
    return found;
  }

  int pixel(int x, int y) const { return machine.screen.pixelAt(x, y); }

  // True when the text stands at row, column in the colour, every cell as printText
  // draws it; tint is exclusive-ored into the picture (1 under the blue bars).
  bool showsText(int row, int column, std::string_view utf8, int colour, int tint = 0) const {
    const std::string text = toCodePage437(utf8);
    Screen reference;
    reference.openScreen();
    reference.setColor(colour);
    reference.locate(row, column);
    reference.printText(text, AfterText::StayOnRow);
    const int left = 8 * (column - 1), right = left + 8 * static_cast<int>(text.size());
    for (int y = 16 * (row - 1); y < 16 * row; ++y) {
      for (int x = left; x < right; ++x) {
        if (pixel(x, y) != (reference.pixelAt(x, y) ^ tint)) return false;
      }
    }
    return true;
  }

  HeadlessBackend backend;
  Machine machine;
  Game game;
  SoundLog sounds;
};

}  // namespace zeva::testing
