#pragma once

// The soak's parts: a script of random keys, and a probe that any back end feeding the
// game keys calls at every poll (a computer pilot can take the place of the script).
#include <execinfo.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "game/flow.h"

namespace zeva::testing {

// Resident memory is compared from this sortie on: by then every scene has been drawn.
inline constexpr int kSettledSortie = 100;

// A key script of pseudo-random keys from a fixed seed: every key that some state of the
// game acts on, weighted so that the game moves on (flying and firing most, leaving
// least), and a few that nothing acts on.
inline std::string randomKeyScript(std::size_t keyCount, std::uint64_t seed) {
  struct Weighted {
    int weight;
    std::vector<const char*> names;
  };
  const std::vector<Weighted> table = {
      {450, {".", ",", "up", "down", "left", "right", "h", "p", "k", "m", "H", "P", "K", "M"}},
      {150, {"enter"}},
      {150, {"space"}},
      {20, {"e", "E"}},
      {30, {"r", "R", "insert"}},
      {30, {"n", "N"}},
      {20, {"s", "S", "delete"}},
      {20, {"a", "A"}},
      {15, {"x", "X"}},
      {15, {"h", "H"}},                                     // the end menu's history
      {50, {"A", "n", "a", "B", "i", "z", "1", "7", "ç"}},  // names
      {10, {"backspace"}},
      {10, {"tab", "home", "end", "pageup", "pagedown", "f1", "f10", "q", "0"}},
      {1, {"esc"}},
  };
  int total = 0;
  for (const auto& entry : table) total += entry.weight;
  std::uint64_t state = seed;
  const auto next = [&state](std::uint64_t range) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;  // Knuth's LCG
    return (state >> 33) % range;
  };
  std::string script;
  for (std::size_t i = 0; i < keyCount; ++i) {
    int roll = static_cast<int>(next(static_cast<std::uint64_t>(total)));
    for (const auto& entry : table) {
      if (roll < entry.weight) {
        script += "key ";
        script += entry.names[next(entry.names.size())];
        script += '\n';
        break;
      }
      roll -= entry.weight;
    }
  }
  return script;
}

inline std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

inline int callDepth() {
  void* frames[256];
  return backtrace(frames, 256);
}

// What the soak watches, from the keyboard polls of any back end that feeds it keys.
struct SoakProbe {
  void atPoll(const Game& game) {
    if (game.flow != lastFlow) {
      if (game.flow == Flow::StartSortie) startSortie();
      if (game.flow == Flow::Title) ++titles;
      if (game.flow == Flow::WaitBattleEnd) ++battlesWon;
      // The report reads no key: the end menu that follows it shows it was reached.
      if (game.flow == Flow::EndMenu && lastFlow != Flow::History) ++reports;
      lastFlow = game.flow;
    }
    if (game.restartDialogOpen && !dialogOpen) ++restartDialogs;
    dialogOpen = game.restartDialogOpen;
  }

  void startSortie() {
    ++sorties;
    const int depth = callDepth();
    if (sorties == 1) firstDepth = depth;
    lastDepth = depth;
    if (sorties == kSettledSortie) settledBytes = residentBytes();
    lastBytes = residentBytes();
  }

  Flow lastFlow = Flow::End;
  bool dialogOpen = false;
  int sorties = 0;
  int titles = 0;
  int restartDialogs = 0;
  int battlesWon = 0;  // end-of-battle messages shown
  int reports = 0;     // battle reports shown, to the end menu
  int games = 0;
  int firstDepth = 0;
  int lastDepth = 0;
  std::size_t settledBytes = 0;
  std::size_t lastBytes = 0;
};

// The script's keys, with the probe looking on at every poll.
class SoakBackend : public HeadlessBackend {
 public:
  SoakBackend(Script script, SoakProbe& probe)
      : HeadlessBackend(std::move(script)), probe_(probe) {}
  void watch(const Game* game) { game_ = game; }
  void pollKeys(KeyBuffer& keys, PollState state) override {
    if (game_ != nullptr) probe_.atPoll(*game_);
    HeadlessBackend::pollKeys(keys, state);
  }

 private:
  SoakProbe& probe_;
  const Game* game_ = nullptr;
};

}  // namespace zeva::testing
