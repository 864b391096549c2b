// The game on this machine: in a window, or headless with a key script.
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/native/network_loader.h"
#include "app/native/window_loader.h"
#include "app/options.h"
#include "app/run.h"
#include "app/trace_writer.h"
#include "backends/headless/headless_backend.h"
#include "backends/headless/script.h"
#include "game/game.h"
#include "io/screenshot.h"
#include "machine/line_file.h"
#include "machine/machine.h"
#include "net/protocol.h"
#include "state/state_json.h"

namespace {

// Noon, 12 * 3600 = 43200 seconds into the day: a headless run starts from a fixed time instead of
// the local one, so a script meets the same clock on each run.
constexpr double kHeadlessStartSeconds = 12 * 3600.0;

void writeStateFile(const zeva::Game& game, const std::string& path) {
  zeva::LineFile(path, "the state file").add(zeva::gameStateJson(game) + '\n');
}

void writeScreenshotFile(const zeva::Screen& screen, const std::string& path) {
  try {
    zeva::writeScreenshot(screen.frame(), path);
  } catch (const std::runtime_error& error) {
    // The text is kept and only the type changes, so a picture that cannot be written reaches the
    // caller as an output failure.
    throw zeva::OutputError(error.what());
  }
}

// Fills a FrontEnd with callbacks and hands it to runGameProgram. The lambdas hold this function's
// locals by reference, so they must not be called after it returns. A match passes the link it has
// already opened as `ready` and that link's room as `readyRoom`; without them connectRelay opens
// the link itself.
int runProgram(const zeva::Options& options, std::unique_ptr<zeva::RelayLink> ready = nullptr,
               std::string readyRoom = {}) {
  // Borrowed pointers, set by makePlayer, which gives the ownership away with its result: they are
  // good only while the backend's owner keeps it.
  zeva::HeadlessBackend* headless = nullptr;
  zeva::Backend* window = nullptr;
  zeva::FrontEnd frontEnd;
  frontEnd.realTime = !options.headless;
  std::string room = std::move(readyRoom);
  std::string title;  // a network game's, once the window is open or before
  const auto showTitle = [&](std::string text) {
    // Kept even while there is no window: makePlayer puts a title that came early on the window it
    // opens.
    title = std::move(text);
    if (window != nullptr) window->showTitle(title);
  };
  // Who you are: a guest's and a watcher's window say so.
  const auto windowTitle = [&] {
    if (options.network == zeva::Options::Network::Join) {
      return "ZEVA - you fly soldier 2, room " + room;
    }
    if (options.network == zeva::Options::Network::Watch) return "ZEVA - watching room " + room;
    return "ZEVA - " + room;
  };
  if (options.network != zeva::Options::Network::None) {
    frontEnd.connectRelay = [&] {
      // The move leaves `ready` null, so a match's link is given out once and a further call would
      // connect anew.
      if (ready) return std::move(ready);
      zeva::RoomConnection connected;
      auto link = zeva::connectToRoom(options, std::cout, connected);
      // makePlayer takes a non-empty `room` as the sign of a network game, so the code has to be
      // stored before the window opens for the title to name it.
      room = connected.code;
      return link;
    };
    frontEnd.notice = [](const std::string& line) { zeva::reportError(std::cerr, line); };
    // The host's title bar tells how he stands with his guest.
    frontEnd.guestState = [&](zeva::GuestState state) {
      showTitle("ZEVA - " + room + " - " + zeva::guestStateText(state));
    };
    // A guest's or a watcher's window keeps the end's word in its title until a key.
    if (!options.headless) {
      frontEnd.lastWord = [&](const std::string& word) {
        showTitle(windowTitle() + " - " + word + " (any key closes the window)");
      };
    }
  }
  if (options.headless) frontEnd.startSecondsOfDay = kHeadlessStartSeconds;
  frontEnd.makePlayer =
      [&](const zeva::Diagnostics& diagnostics) -> std::unique_ptr<zeva::Backend> {
    if (!options.headless) {
      // Scale 0 lies outside the 1..16 that --scale accepts, so it can stand for "none given".
      zeva::SdlOptions settings{.fullscreen = !options.window,
                                .scale = options.scale.value_or(0),
                                .diagnostics = diagnostics};
      if (!room.empty()) settings.title = windowTitle();
      auto opened = zeva::openWindow(settings);
      window = opened.get();
      if (!room.empty()) window->showTitle(title.empty() ? settings.title : title);
      return opened;
    }
    // A replay brings its own keys and, headless, plays at full speed on nothing.
    if (!options.replayPath.empty() || options.scriptPath.empty()) return nullptr;
    // Reached only by a headless run with a script and no replay; `headless` stays null in the
    // other cases, and `started` then has nothing to set up.
    auto backend =
        std::make_unique<zeva::HeadlessBackend>(zeva::readScriptFile(options.scriptPath));
    headless = backend.get();
    return backend;
  };
  frontEnd.started = [&](zeva::Machine& machine, zeva::Game& game) {
    if (headless == nullptr) return;
    // Both writers hold references, so the machine and the game must live as long as the backend
    // may call them.
    headless->setScreenshotWriter(
        [&machine](const std::string& path) { writeScreenshotFile(machine.screen, path); });
    headless->setStateWriter([&game](const std::string& path) { writeStateFile(game, path); });
  };
  frontEnd.ended = [&](const zeva::Machine& machine, const zeva::Game&) {
    if (!options.screenshotPath.empty())
      writeScreenshotFile(machine.screen, options.screenshotPath);
  };
  return zeva::runGameProgram(options, frontEnd, std::cerr);
}

// --match: a public room of this program's own, else a stranger's joined as soldier 2.
int playSomeoneNow(const zeva::Options& options) {
  zeva::RoomConnection room;
  std::unique_ptr<zeva::RelayLink> link;
  try {
    // Connected before runProgram, because only the result tells whether this run plays as host or
    // as guest.
    link = zeva::connectToRoom(options, std::cout, room);
  } catch (const std::runtime_error& error) {
    zeva::reportError(std::cerr, error.what());
    return zeva::kExitFailure;
  }
  if (!room.matched) return runProgram(options, std::move(link), room.code);
  // The host's stream brings the settings and the other soldier's keys.
  zeva::Options guest;
  // Starts from defaults and copies only what belongs to this machine. The scene, clock, mute and
  // computer soldiers stay unset, the same ones that checkNetwork refuses for a typed --join.
  guest.window = options.window;
  guest.headless = options.headless;
  guest.scriptPath = options.scriptPath;
  guest.tracePath = options.tracePath;
  guest.screenshotPath = options.screenshotPath;
  guest.recordPath = options.recordPath;
  guest.scale = options.scale;
  guest.network = zeva::Options::Network::Join;
  zeva::net::RelayAddress address = zeva::net::readRelayAddress(options.relayUrl);
  // The typed URL names no room, since setNetwork refuses one from a host or a match; with the
  // code found added, the guest's address looks as if it came from --join.
  address.code = room.code;
  guest.relayUrl = address.url();
  return runProgram(guest, std::move(link), room.code);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  zeva::Options options;
  try {
    options = zeva::parseOptions(arguments);
  } catch (const zeva::OptionError& error) {
    zeva::reportError(std::cerr, error.what());
    return zeva::kExitBadInput;
  }
  // Tested first, so --help and --version together print only the help.
  if (options.help) {
    std::cout << zeva::usageText();
    return 0;
  }
  if (options.version) {
    std::cout << "zeva " << ZEVA_VERSION << '\n';
    return 0;
  }
  return options.match ? playSomeoneNow(options) : runProgram(options);
}
