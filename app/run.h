#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/options.h"
#include "backends/net/host_seat.h"
#include "machine/diagnostics.h"

namespace zeva {

class Backend;
class Machine;
class RelayLink;
struct Game;

inline constexpr int kExitIllegalFunctionCall = 1;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadInput = 2;  // an option, a script, a recording or an output file

// What a front end (the window, the headless runner, the page) brings to a run.
struct FrontEnd {
  // The player's waits take real time (a window, the page on its own clock): the
  // computer types at a pace a person can follow and the trace goes out line by line.
  // Otherwise time jumps and the run goes at full speed.
  bool realTime = false;
  // The time of day the player starts at; the local time when none.
  std::optional<double> startSecondsOfDay;
  // The back end that shows, sounds and waits; null where nothing plays (a replay
  // headless). Called once the recording and the trace are open, so that bad input is
  // told before a window opens. The back end tells what goes wrong beside the game
  // through `diagnostics`, which writes to the run's error stream.
  std::function<std::unique_ptr<Backend>(const Diagnostics& diagnostics)> makePlayer;
  // The machine and the game are built and the game is about to start.
  std::function<void(Machine&, Game&)> started;
  // The game is over (by itself or from outside) and its last tones have sounded.
  std::function<void(const Machine&, const Game&)> ended;
  // A network game's link to its room (options.network), once the relay has answered:
  // the front end connects, draws and announces a host's code, and keeps a guest's seat
  // token. Throws std::runtime_error with one line.
  std::function<std::unique_ptr<RelayLink>()> connectRelay;
  // One line for the person (a guest came or left, the host has gone).
  std::function<void(const std::string&)> notice;
  // A guest's or a watcher's game is over, with a word of how (the host ended it, the
  // relay is gone): the player then shows the word until a key comes or it is closed.
  std::function<void(const std::string&)> lastWord;
  // How a host stands with his guest, whenever it changes: each front end says it in its
  // own words.
  std::function<void(GuestState)> guestState;
};

// Builds the back-end stack the options ask for over the front end's player (the
// computer pilots, a recording or a replay, the trace), runs the game and returns the
// exit status: 0 at a normal end, the status a back end ended the program with, 1
// after "Illegal function call" or a failure, 2 for input that cannot be used.
// Messages go to `errors`.
int runGameProgram(const Options& options, const FrontEnd& frontEnd, std::ostream& errors);

// Prints one line "zeva: message" (control characters made visible) to `errors`.
void reportError(std::ostream& errors, const std::string& message);

}  // namespace zeva
