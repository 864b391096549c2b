/*
 * Turns parsed options into one played game and an exit status. Run's constructor stacks the back
 * ends: the player at the bottom, the pilots over it, then a replay or a recorder, and the Machine
 * is given only the topmost. Hooks that need the finished machine or game are attached afterwards.
 * runProgram then plays the game, notes how it ended, ends the trace, lets the sound run out and
 * maps exceptions to exit codes.
 */
#include "app/runner.h"

#include <algorithm>
#include <cmath>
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
#include "platform/replay/recording_backend.h"
#include "platform/replay/replay_backend.h"
#include "platform/screenshot.h"
#include "platform/sdl/sdl_backend.h"
#include "state/game.h"
#include "state/state_json.h"

namespace zeva {

namespace {

// Noon, 43200 seconds: a fixed start keeps headless runs independent of the wall clock unless
// clockSeconds is given.
constexpr double kHeadlessStartSeconds = 12 * 3600.0;
// After the game's last tone, the window stays open until it has sounded, but no longer.
constexpr double kMaxDrainSeconds = 1.0;
constexpr double kPilotKeysPerSecond = 12;
constexpr const char* kPilotName = "COMPUTADOR";
constexpr int kPilotLevel = 2;

void writeStateFile(const Game& game, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << gameStateJson(game) << '\n';
  // Flushing first brings a failed write of buffered text into the stream state, which the next
  // line tests.
  out.flush();
  if (!out) throw OutputError("cannot write the state file " + path);
}

void writeScreenshotFile(const Screen& screen, const std::string& path) {
  try {
    writeScreenshot(screen, path);
  } catch (const std::runtime_error& error) {
    // As an OutputError it ends the program with kExitBadInput; a plain runtime_error would give
    // kExitFailure.
    throw OutputError(error.what());
  }
}

// Everything one run owns, built in the order the parts depend on each other.
struct Run {
  explicit Run(const Options& options) {
    double startSeconds = localSecondsOfDay();
    std::optional<int> scene = options.scene;
    bool muted = options.mute;
    std::optional<Recording> recording;
    // A recording wins over the headless script, so a headless replay reads no script and leaves
    // player null.
    if (!options.replayPath.empty()) {
      recording = readRecordingFile(options.replayPath);
      startSeconds = recording->header.startSecondsOfDay;
      scene = recording->header.scene;
      muted = recording->header.muted;
    } else if (options.headless) {
      auto headlessBackend = std::make_unique<HeadlessBackend>(readScriptFile(options.scriptPath));
      headless = headlessBackend.get();
      player = std::move(headlessBackend);
      startSeconds = kHeadlessStartSeconds;
    }
    // Applied last, so it overrides the local time, the recording's time and noon alike.
    if (options.clockSeconds) startSeconds = *options.clockSeconds;
    if (!options.tracePath.empty()) {
      // A window or a replay in one runs in real time; headless runs at full speed.
      trace.emplace(options.tracePath,
                    options.headless ? TraceDelivery::InBlocks : TraceDelivery::EachLine);
    }
    if (!options.headless) {
      auto sdlBackend = std::make_unique<SdlBackend>(
          SdlOptions{.fullscreen = !options.window, .scale = options.scale.value_or(0)});
      sdl = sdlBackend.get();
      player = std::move(sdlBackend);
    }
    // Null only in a headless replay, where the replay back end takes its place before the Machine
    // is built.
    Backend* gameBackend = player.get();
    // A replay brings the computer's keys with it; the pilots fly only live games.
    if (!recording && (options.cpuSoldiers[0] || options.cpuSoldiers[1])) {
      // In the window the computer types at a pace a person can follow.
      pilots = std::make_unique<PilotBackend>(
          *player, options.headless ? 0 : kUnitsPerSecond / kPilotKeysPerSecond);
      for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
        if (!options.cpuSoldiers[soldier.index()]) continue;
        // The seed depends only on the whole start second and the soldier: at 43200 it is 86400
        // plus the soldier's index, so the same start gives the same seeds.
        pilots->addPilot({.soldier = soldier,
                          .name = options.cpuName.value_or(kPilotName),
                          .level = options.cpuLevel.value_or(kPilotLevel),
                          .seed = static_cast<std::uint32_t>(startSeconds) * 2 +
                                  static_cast<std::uint32_t>(soldier.index())});
      }
      gameBackend = pilots.get();
    }
    if (recording) {
      replay =
          std::make_unique<ReplayBackend>(std::move(*recording), options.replayPath, player.get());
      gameBackend = replay.get();
    } else if (!options.recordPath.empty()) {
      const RecordingHeader header{
          .startSecondsOfDay = std::floor(startSeconds), .scene = scene, .muted = muted};
      try {
        recorder = std::make_unique<RecordingBackend>(*gameBackend, options.recordPath, header);
      } catch (const std::runtime_error& error) {
        throw OutputError(error.what());
      }
      gameBackend = recorder.get();
    }
    machine = std::make_unique<Machine>(*gameBackend, startSeconds);
    game = std::make_unique<Game>(*machine);
    game->forcedScene = scene;
    game->startMuted = muted;
    if (pilots) pilots->attach(*game, machine->screen);

    if (sdl != nullptr) sdl->attach(machine->screen, machine->speaker);
    if (headless != nullptr) {
      // The hooks capture this, so a Run must stay where it was built.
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

  // The game has ended by itself, or with ProgramEnd(status) from the back end.
  void noteEnd(bool byItself, int status) {
    if (recorder) recorder->finish(byItself, status);
    if (replay && byItself) replay->checkEndedHere();
  }

  // Lets the last tones of the game sound before the window closes.
  void drainSound() {
    if (sdl == nullptr) return;
    // What is still queued is measured on the game's clock and added to the window's, as the two
    // may differ. With 0.3 seconds queued the wait is 0.3; with 5 it is cut to 1.
    const double limit = sdl->now() + kMaxDrainSeconds * kUnitsPerSecond;
    // A ProgramEnd during this wait is dropped: the game is already over and its status stands.
    try {
      sdl->waitUntil(std::min(sdl->now() + machine->speaker.queueEnd() - gameNow(), limit));
    } catch (const ProgramEnd&) {
    }
  }

  double gameNow() { return machine->backend.now(); }

  // Members are destroyed from the last to the first: the game, then the machine, then the trace
  // and the back ends they use, with the player's object last.
  std::unique_ptr<Backend> player;  // the back end that shows, sounds and waits
  // This and sdl are typed views into player, which owns the object; each is null unless that kind
  // of player was built.
  HeadlessBackend* headless = nullptr;
  SdlBackend* sdl = nullptr;
  std::unique_ptr<PilotBackend> pilots;  // between the back end and the game, with --cpu
  std::unique_ptr<RecordingBackend> recorder;
  std::unique_ptr<ReplayBackend> replay;
  std::optional<TraceWriter> trace;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Game> game;
};

}  // namespace

void reportError(std::ostream& errors, const std::string& message) {
  errors << "zeva: " << printableLine(message) << std::endl;
}

int runProgram(const Options& options, std::ostream& errors) {
  try {
    Run run(options);
    int status = 0;
    // Set only when the game ended by itself; after a ProgramEnd there is no wait for the sound.
    bool drain = false;
    try {
      runGame(*run.game);
      run.noteEnd(true, 0);
      drain = true;
    } catch (const ProgramEnd& end) {
      status = end.status();
      run.noteEnd(false, status);
    }
    // The game's own time of its end, however long the last tones still sound.
    if (run.trace) run.trace->writeEnd(run.gameNow(), gameStateJson(*run.game));
    if (drain) run.drainSound();
    if (!options.screenshotPath.empty()) {
      // Written after either ending, but a failure here still turns the result into kExitBadInput.
      writeScreenshotFile(run.machine->screen, options.screenshotPath);
    }
    return status;
  } catch (const IllegalFunctionCall& error) {
    errors << error.what() << std::endl;
    return kExitIllegalFunctionCall;
  } catch (const ReplayError& error) {
    reportError(errors, error.what());
    return kExitBadInput;
  } catch (const ScriptError& error) {
    reportError(errors, error.what());
    return kExitBadInput;
  } catch (const OutputError& error) {
    reportError(errors, error.what());
    return kExitBadInput;
  } catch (const std::exception& error) {
    // Handlers are tried in order, so this general one must stay last or it would hide the exit
    // codes above.
    reportError(errors, error.what());
    return kExitFailure;
  }
}

}  // namespace zeva
