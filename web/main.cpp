// The game on a web page: the page passes its URL parameters as options.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "app/run.h"
#include "backends/web/web_backend.h"
#include "web/network.h"

extern "C" {
void zeva_bridge_game_over(int status);
void zeva_bridge_notice(const char* text);
void zeva_bridge_seat(int guestState);
}

namespace {

// What a page can use: a clock for tests, a battlefield, the computer pilots, the sound
// off, a recording in the page's own file system (the page fills and empties it), and
// network play at the relay that serves it. Windows, scripts and other files it has none
// of.
constexpr std::string_view kPageOptions[] = {"--clock",    "--scene", "--cpu",    "--cpu-level",
                                             "--cpu-name", "--mute",  "--record", "--replay",
                                             "--host",     "--join",  "--watch",  "--match"};

int play(const std::vector<std::string>& arguments) {
  zeva::Options options;
  try {
    options = zeva::parseOptions(arguments, kPageOptions);
  } catch (const zeva::OptionError& error) {
    zeva::reportError(std::cerr, error.what());
    return zeva::kExitBadInput;
  }
  const bool fixedClock = options.clockSeconds.has_value();
  zeva::FrontEnd frontEnd;
  frontEnd.realTime = !fixedClock;
  frontEnd.makePlayer = [fixedClock](const zeva::Diagnostics&) {
    return std::make_unique<zeva::WebBackend>(zeva::WebOptions{.fixedClock = fixedClock});
  };
  // A match knows only once connected whether it hosts or joins, which the game's run
  // must know from its start.
  std::unique_ptr<zeva::RelayLink> ready;
  if (options.match) {
    try {
      ready = zeva::connectPageToRoom(options);
    } catch (const zeva::NetworkError& error) {
      zeva::reportError(std::cerr, error.what());
      return zeva::kExitFailure;
    }
  }
  frontEnd.connectRelay = [&options, &ready] {
    return ready ? std::move(ready) : zeva::connectPageToRoom(options);
  };
  frontEnd.notice = [](const std::string& text) { zeva_bridge_notice(text.c_str()); };
  // The host's line beside the game ends with how he stands with his guest, in the
  // page's own words.
  frontEnd.guestState = [](zeva::GuestState state) { zeva_bridge_seat(static_cast<int>(state)); };
  return zeva::runGameProgram(options, frontEnd, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = play(std::vector<std::string>(argv + 1, argv + argc));
  zeva_bridge_game_over(status);
  return status;
}
