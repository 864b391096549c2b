// The game on this machine: in a window, or headless with a key script.
#include <fstream>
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
#include "machine/machine.h"
#include "net/protocol.h"
#include "pilot/key_request.h"
#include "state/state_json.h"

namespace {

constexpr double kHeadlessStartSeconds = 12 * 3600.0;

void writeStateFile(const zeva::Game& game, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << zeva::gameStateJson(game) << '\n';
  out.flush();
  if (!out) throw zeva::OutputError("cannot write the state file " + path);
}

void writeScreenshotFile(const zeva::Screen& screen, const std::string& path) {
  try {
    zeva::writeScreenshot(screen.frame(), path);
  } catch (const std::runtime_error& error) {
    throw zeva::OutputError(error.what());
  }
}

int runProgram(const zeva::Options& options, std::unique_ptr<zeva::RelayLink> ready = nullptr,
               std::string readyRoom = {}) {
  zeva::HeadlessBackend* headless = nullptr;
  const zeva::Game* playing = nullptr;
  zeva::FrontEnd frontEnd;
  frontEnd.realTime = !options.headless;
  std::string room = std::move(readyRoom);
  const auto title = std::make_shared<std::string>();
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
      if (ready) return std::move(ready);
      zeva::RoomConnection connected;
      auto link = zeva::connectToRoom(options, std::cout, connected);
      room = connected.code;
      return link;
    };
    frontEnd.notice = [](const std::string& line) { zeva::reportError(std::cerr, line); };
    // The host's title bar tells how he stands with his guest.
    frontEnd.guestState = [&](zeva::GuestState state) {
      *title = "ZEVA - " + room + " - " + zeva::guestStateText(state);
    };
    // A guest's or a watcher's window keeps the end's word in its title until a key.
    if (!options.headless) {
      frontEnd.lastWord = [&](const std::string& word) {
        *title = windowTitle() + " - " + word + " (any key closes the window)";
      };
    }
  }
  if (options.headless) frontEnd.startSecondsOfDay = kHeadlessStartSeconds;
  frontEnd.makePlayer = [&]() -> std::unique_ptr<zeva::Backend> {
    if (!options.headless) {
      // Whose time it is, as the computer pilot reads it: two pads play two soldiers.
      const auto soldierInTime = [&playing]() -> int {
        if (playing == nullptr) return 0;
        const auto soldier = zeva::keyRequestOf(*playing).soldier;
        return soldier ? static_cast<int>(soldier->index()) + 1 : 0;
      };
      zeva::SdlOptions window{.fullscreen = !options.window,
                              .scale = options.scale.value_or(0),
                              .soldierInTime = soldierInTime};
      if (!room.empty()) {
        window.title = windowTitle();
        if (title->empty()) *title = window.title;
        window.liveTitle = title;
      }
      return zeva::openWindow(window);
    }
    // A replay brings its own keys and, headless, plays at full speed on nothing.
    if (!options.replayPath.empty() || options.scriptPath.empty()) return nullptr;
    auto backend =
        std::make_unique<zeva::HeadlessBackend>(zeva::readScriptFile(options.scriptPath));
    headless = backend.get();
    return backend;
  };
  frontEnd.started = [&](zeva::Machine& machine, zeva::Game& game) {
    playing = &game;
    if (headless == nullptr) return;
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
    link = zeva::connectToRoom(options, std::cout, room);
  } catch (const std::runtime_error& error) {
    zeva::reportError(std::cerr, error.what());
    return zeva::kExitFailure;
  }
  if (!room.matched) return runProgram(options, std::move(link), room.code);
  // The host's stream brings the settings and the other soldier's keys.
  zeva::Options guest;
  guest.window = options.window;
  guest.headless = options.headless;
  guest.scriptPath = options.scriptPath;
  guest.tracePath = options.tracePath;
  guest.screenshotPath = options.screenshotPath;
  guest.recordPath = options.recordPath;
  guest.scale = options.scale;
  guest.network = zeva::Options::Network::Join;
  zeva::net::RelayAddress address = zeva::net::readRelayAddress(options.relayUrl);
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
