#include "app/runner.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>

#include "app/trace_writer.h"
#include "game/flow.h"
#include "pilot/pilot_backend.h"
#include "platform/errors.h"
#include "platform/game_clock.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"
#include "platform/machine.h"
#include "platform/screenshot.h"
#include "platform/sdl/sdl_backend.h"
#include "state/game.h"
#include "state/state_json.h"

namespace zeva {

namespace {

constexpr double kHeadlessStartSeconds = 12 * 3600.0;
// After the game's last tone, the window stays open until it has sounded, but no longer.
constexpr double kMaxDrainSeconds = 1.0;
// An error names what was wrong; beyond this many bytes it is only noise on the terminal.
constexpr std::size_t kLongestMessage = 500;
constexpr double kPilotKeysPerSecond = 12;
constexpr const char* kPilotName = "COMPUTADOR";
constexpr int kPilotLevel = 2;

void writeStateFile(const Game& game, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << gameStateJson(game) << '\n';
  out.flush();
  if (!out) throw OutputError("cannot write the state file " + path);
}

void writeScreenshotFile(const Screen& screen, const std::string& path) {
  try {
    writeScreenshot(screen, path);
  } catch (const std::runtime_error& error) {
    throw OutputError(error.what());
  }
}

// Everything one run owns, built in the order the parts depend on each other.
struct Run {
  explicit Run(const Options& options) {
    double startSeconds = localSecondsOfDay();
    if (options.headless) {
      auto headlessBackend = std::make_unique<HeadlessBackend>(readScriptFile(options.scriptPath));
      headless = headlessBackend.get();
      backend = std::move(headlessBackend);
      startSeconds = kHeadlessStartSeconds;
    }
    if (options.clockSeconds) startSeconds = *options.clockSeconds;
    if (!options.tracePath.empty()) trace.emplace(options.tracePath);
    if (!options.headless) {
      auto sdlBackend = std::make_unique<SdlBackend>(SdlOptions{.fullscreen = !options.window});
      sdl = sdlBackend.get();
      backend = std::move(sdlBackend);
    }
    if (options.cpuSoldiers[0] || options.cpuSoldiers[1]) {
      // In the window the computer types at a pace a person can follow.
      pilots = std::make_unique<PilotBackend>(
          *backend, options.headless ? 0 : kUnitsPerSecond / kPilotKeysPerSecond);
      for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
        if (!options.cpuSoldiers[soldier.index()]) continue;
        pilots->addPilot({.soldier = soldier,
                          .name = options.cpuName.value_or(kPilotName),
                          .level = options.cpuLevel.value_or(kPilotLevel),
                          .seed = static_cast<std::uint32_t>(startSeconds) * 2 +
                                  static_cast<std::uint32_t>(soldier.index())});
      }
    }
    machine = std::make_unique<Machine>(pilots ? *pilots : *backend, startSeconds);
    game = std::make_unique<Game>(*machine);
    game->forcedScene = options.scene;
    if (pilots) pilots->attach(*game, machine->screen);

    if (sdl != nullptr) sdl->attach(machine->screen, machine->speaker);
    if (headless != nullptr) {
      headless->setScreenshotWriter(
          [this](const std::string& path) { writeScreenshotFile(machine->screen, path); });
      headless->setStateWriter([this](const std::string& path) { writeStateFile(*game, path); });
    }
    if (trace) {
      machine->speaker.setObserver(&*trace);
      machine->keyboard.setKeyObserver(
          [this](double time, const std::string& key) { trace->onKey(time, key); });
    }
  }

  // Lets the last tones of the game sound before the window closes.
  void drainSound() {
    if (sdl == nullptr) return;
    const double limit = backend->now() + kMaxDrainSeconds * kUnitsPerSecond;
    try {
      backend->waitUntil(std::min(machine->speaker.queueEnd(), limit));
    } catch (const ProgramEnd&) {
    }
  }

  std::unique_ptr<Backend> backend;
  std::unique_ptr<PilotBackend> pilots;  // between the back end and the game, with --cpu
  HeadlessBackend* headless = nullptr;
  SdlBackend* sdl = nullptr;
  std::optional<TraceWriter> trace;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Game> game;
};

}  // namespace

void reportError(std::ostream& errors, const std::string& message) {
  std::string line;
  for (const char character : message) {
    const auto byte = static_cast<unsigned char>(character);
    // A script line of a megabyte is named by its start; cut between characters.
    if (line.size() >= kLongestMessage && (byte & 0xC0) != 0x80) {
      line += "...";
      break;
    }
    if (byte < 0x20 || byte == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      line += code;
    } else {
      line += character;
    }
  }
  errors << "zeva: " << line << std::endl;
}

int runProgram(const Options& options, std::ostream& errors) {
  try {
    Run run(options);
    int status = 0;
    try {
      runGame(*run.game);
      run.drainSound();
    } catch (const ProgramEnd& end) {
      status = end.status();
    }
    if (run.trace) run.trace->writeEnd(run.backend->now(), gameStateJson(*run.game));
    if (!options.screenshotPath.empty()) {
      writeScreenshotFile(run.machine->screen, options.screenshotPath);
    }
    return status;
  } catch (const IllegalFunctionCall& error) {
    errors << error.what() << std::endl;
    return kExitIllegalFunctionCall;
  } catch (const ScriptError& error) {
    reportError(errors, error.what());
    return kExitBadInput;
  } catch (const OutputError& error) {
    reportError(errors, error.what());
    return kExitBadInput;
  } catch (const std::exception& error) {
    reportError(errors, error.what());
    return kExitFailure;
  }
}

}  // namespace zeva
