#include "app/run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "app/trace_writer.h"
#include "backends/net/follower.h"
#include "backends/net/host_seat.h"
#include "backends/net/relay_link.h"
#include "backends/replay/recording_backend.h"
#include "backends/replay/replay_backend.h"
#include "game/flow.h"
#include "game/game.h"
#include "machine/errors.h"
#include "machine/game_clock.h"
#include "machine/machine.h"
#include "pilot/key_request.h"
#include "pilot/pilot_backend.h"
#include "scenes/scene_count.h"
#include "state/state_json.h"

namespace zeva {

namespace {

// After the game's last tone, the player goes on until it has sounded, but no longer.
constexpr double kMaxDrainSeconds = 1.0;
constexpr double kPilotKeysPerSecond = 12;
// A headless host waits this long for its guest before the game starts without him.
constexpr auto kGuestArrival = std::chrono::seconds(60);

// FNV-1a, 64 bits, as 16 hex digits: a digest two builds agree on.
std::string digestOf(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char character : text) {
    hash ^= static_cast<unsigned char>(character);
    hash *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digest(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) digest[static_cast<std::size_t>(i)] = kHex[hash & 15];
  return digest;
}

// Which run the options ask for: a guest's and a watcher's are both a follower's, who
// plays the host's stream.
enum class Mode { Local, Replay, Host, Follower };

Mode modeOf(const Options& options) {
  using Network = Options::Network;
  if (!options.replayPath.empty()) return Mode::Replay;
  switch (options.network) {
    case Network::None:
      return Mode::Local;
    case Network::Host:
      return Mode::Host;
    case Network::Join:
    case Network::Watch:
      return Mode::Follower;
  }
  return Mode::Local;
}

// What the game starts with: the options' own, or a recording's or a host's.
struct GameSettings {
  double startSeconds = 0;
  std::optional<int> scene;
  bool muted = false;
};

GameSettings settingsOf(const RecordingHeader& header) {
  return {.startSeconds = header.startSecondsOfDay, .scene = header.scene, .muted = header.muted};
}

// Everything one run owns, built in the order the parts depend on each other.
class Run {
 public:
  Run(const Options& options, const FrontEnd& frontEnd, std::ostream& errors)
      : diagnostics([&errors](const std::string& line) { reportError(errors, line); }),
        options_(options),
        frontEnd_(frontEnd),
        mode_(modeOf(options)) {
    openSources();
    if (options.clockSeconds) settings_.startSeconds = *options.clockSeconds;
    if (!options.tracePath.empty()) {
      trace.emplace(options.tracePath,
                    frontEnd.realTime ? TraceDelivery::EachLine : TraceDelivery::InBlocks);
    }
    if (frontEnd.makePlayer) player = frontEnd.makePlayer(diagnostics);
    // What the relay sends ends the player's sleep for a key, for the stage it is for.
    if (link && player) link->onArrival([backend = player.get()] { backend->wake(); });
    Backend* top = player.get();
    for (const AddStage add : kStack) top = (this->*add)(top);
    startMachine(*top);
  }

  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  // The relay's thread wakes the player no more once it is gone.
  ~Run() {
    if (link) link->onArrival(nullptr);
  }

  // The game has ended by itself, or with ProgramEnd(status) from the back end.
  void noteEnd(EndReason reason, int status) {
    if (recorder) recorder->finish(reason, status);
    if (replay && reason == EndReason::ByItself) replay->checkEndedHere();
  }

  // Shows how a followed game ended until the person has read it: a key, or the window
  // closed.
  void holdLastWord() {
    if (!follower || player == nullptr || !frontEnd_.lastWord) return;
    if (follower->endNotice().empty()) return;
    frontEnd_.lastWord(follower->endNotice());
    try {
      KeyBuffer keys;
      // Keys pressed before the word was shown do not take it away.
      player->pollKeys(keys, {});
      while (!keys.empty()) keys.take();
      while (keys.empty()) player->pollKeys(keys, {.waiting = true, .idle = true});
    } catch (const ProgramEnd&) {
    }
  }

  // Lets the last tones of the game sound, in the player's own time.
  void drainSound() {
    if (player == nullptr) return;
    const double limit = player->now() + kMaxDrainSeconds * kUnitsPerSecond;
    try {
      player->waitUntil(
          std::min(player->now() + machine->speaker.queueEnd() - machine->now(), limit));
    } catch (const ProgramEnd&) {
    }
  }

  Diagnostics diagnostics;              // the back ends' lines, through the run's errors
  std::unique_ptr<RelayLink> link;      // a network game's room
  std::optional<RecordingReader> live;  // a guest's or a watcher's stream, as it comes
  std::unique_ptr<Follower> follower;
  std::unique_ptr<Backend> player;       // the back end that shows, sounds and waits
  std::unique_ptr<LivePace> pace;        // a live replay's pace in the window
  std::unique_ptr<PilotBackend> pilots;  // between the player and the game, with --cpu
  std::unique_ptr<HostSeat> seat;        // a host's guest seat, over the pilots
  std::unique_ptr<RecordingBackend> recorder;
  std::unique_ptr<ReplayBackend> replay;
  std::optional<TraceWriter> trace;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<Game> game;

 private:
  // One stage of the stack: given the top so far (null where nothing plays), it puts
  // itself over it and returns the new top, or returns it as it is when the run has no
  // use for it.
  using AddStage = Backend* (Run::*)(Backend* below);

  // A recording, or a network game's room, and the settings the game starts with.
  void openSources() {
    settings_ = {.startSeconds = frontEnd_.startSecondsOfDay.value_or(localSecondsOfDay()),
                 .scene = options_.scene,
                 .muted = options_.mute};
    if (mode_ == Mode::Replay) {
      recording_ = readRecordingFile(options_.replayPath, kSceneCount);
      settings_ = settingsOf(recording_->header);
    }
    if (mode_ == Mode::Host || mode_ == Mode::Follower) {
      if (!frontEnd_.connectRelay) throw BadInput("this front end plays no network games");
      try {
        link = frontEnd_.connectRelay();
      } catch (const std::runtime_error& error) {
        throw NetworkError(error.what());
      }
    }
    if (mode_ == Mode::Follower) {
      live.emplace(options_.relayUrl, kSceneCount);
      follower = std::make_unique<Follower>(
          *link, FollowHooks{.guest = options_.network == Options::Network::Join,
                             .inGuestTime = [this] { return guestRequest().has_value(); },
                             .notice = frontEnd_.notice});
      follower->readSettings(*live);
      settings_ = settingsOf(live->recording().header);
    }
  }

  // A replay brings the computer's keys with it; the pilots fly only live games. A host's
  // computer stands in for the guest while he is away.
  Backend* pilotStage(Backend* below) {
    const bool anyCpu = options_.cpuSoldiers[0] || options_.cpuSoldiers[1];
    if (!(mode_ == Mode::Host || (mode_ == Mode::Local && anyCpu))) return below;
    pilots = std::make_unique<PilotBackend>(
        *below, frontEnd_.realTime ? kUnitsPerSecond / kPilotKeysPerSecond : 0);
    for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
      const bool guestsSeat = mode_ == Mode::Host && soldier == kSoldier2;
      if (!options_.cpuSoldiers[soldier.index()] && !guestsSeat) continue;
      PilotSettings settings{.soldier = soldier,
                             .seed = static_cast<std::uint32_t>(settings_.startSeconds) * 2 +
                                     static_cast<std::uint32_t>(soldier.index())};
      if (options_.cpuName) settings.name = *options_.cpuName;
      if (options_.cpuLevel) settings.level = *options_.cpuLevel;
      pilots->addPilot(settings);
    }
    return pilots.get();
  }

  Backend* seatStage(Backend* below) {
    if (mode_ != Mode::Host) return below;
    seat = std::make_unique<HostSeat>(
        *below, *link,
        SeatHooks{.guestRequest = [this] { return guestRequest(); },
                  .standIn = [this](bool flying) { pilots->setFlying(kSoldier2, flying); },
                  .waitForGuest = !frontEnd_.realTime,
                  .notice = frontEnd_.notice,
                  .guestState = frontEnd_.guestState});
    return seat.get();
  }

  // Headless, a follower's player is the guest's script, asked at his waits; in the
  // window the replay plays at the stream's pace.
  Backend* paceStage(Backend* below) {
    if (mode_ != Mode::Follower) return below;
    if (frontEnd_.realTime && below != nullptr) {
      pace = std::make_unique<LivePace>(*below);
      follower->setPlayers(nullptr, pace.get());
      return pace.get();
    }
    follower->setPlayers(frontEnd_.realTime ? nullptr : below, nullptr);
    return nullptr;
  }

  Backend* replayStage(Backend* below) {
    if (mode_ == Mode::Replay) {
      replay = std::make_unique<ReplayBackend>(std::move(*recording_), options_.replayPath, below);
    } else if (mode_ == Mode::Follower) {
      replay = std::make_unique<ReplayBackend>(*live, *follower, options_.relayUrl, below);
      // A guest's or a watcher's recording is the host's stream, line for line.
      if (!options_.recordPath.empty()) follower->recordTo(options_.recordPath);
    } else {
      return below;
    }
    replay->setSortieDigest(sortieDigests());
    return replay.get();
  }

  Backend* recorderStage(Backend* below) {
    const bool recordsHere = mode_ == Mode::Local && !options_.recordPath.empty();
    if (!(recordsHere || mode_ == Mode::Host)) return below;
    RecordingHeader header;
    header.startSecondsOfDay = std::floor(settings_.startSeconds);
    header.scene = settings_.scene;
    header.muted = settings_.muted;
    RecordingBackend::LineSink stream;
    if (seat) stream = [this](const std::string& line) { seat->streamLine(line); };
    recorder =
        std::make_unique<RecordingBackend>(*below, options_.recordPath, header, std::move(stream));
    if (seat) recorder->markWaits();
    recorder->setSortieDigest(sortieDigests());
    return recorder.get();
  }

  void startMachine(Backend& top) {
    machine = std::make_unique<Machine>(top, settings_.startSeconds);
    game = std::make_unique<Game>(*machine);
    game->forcedScene = settings_.scene;
    game->startMuted = settings_.muted;
    if (pilots) pilots->attach(*game);
    machine->keyboard.setSoldierAsked([this]() -> std::optional<int> {
      const auto soldier = keyRequestOf(*game).soldier;
      if (!soldier) return std::nullopt;
      return static_cast<int>(soldier->index()) + 1;
    });
    if (trace) {
      machine->speaker.setObserver(&*trace);
      machine->keyboard.setKeyObserver(
          [this](double time, const std::string& key) { trace->onKey(time, key); });
    }
    if (seat && !frontEnd_.realTime) seat->awaitGuest(kGuestArrival);
  }

  // While the game asks soldier 2 for a key, which request it is.
  std::optional<int> guestRequest() const {
    if (!game) return std::nullopt;
    const KeyRequest request = keyRequestOf(*game);
    if (request.ask == Ask::Nothing || request.soldier != kSoldier2) return std::nullopt;
    return static_cast<int>(request.ask);
  }

  // Asked at every step's start, by one recording or replay each: at the first step of
  // every sortie, the digest of the game state there.
  std::function<std::optional<std::string>()> sortieDigests() {
    return [this, inSortieStart = false]() mutable -> std::optional<std::string> {
      const bool starting = game && game->flow == Flow::StartSortie;
      if (!starting || inSortieStart) {
        inSortieStart = starting;
        return std::nullopt;
      }
      inSortieStart = true;
      return digestOf(gameStateJson(*game));
    };
  }

  // The stack from the player up to the machine, in this order.
  static constexpr AddStage kStack[] = {
      &Run::pilotStage,     // the computer's keys, for --cpu and for a host's absent guest
      &Run::seatStage,      // a host's guest seat, over the pilots
      &Run::paceStage,      // a live replay's pace in the window
      &Run::replayStage,    // a recording's or a host's stream, in place of keys and clock
      &Run::recorderStage,  // writes the game as it goes, to a file and a host's stream
  };

  const Options& options_;
  const FrontEnd& frontEnd_;
  const Mode mode_;
  GameSettings settings_;
  std::optional<Recording> recording_;  // a replay's, until its stage takes it
};

}  // namespace

void reportError(std::ostream& errors, const std::string& message) {
  errors << "zeva: " << printableLine(message) << std::endl;
}

int runGameProgram(const Options& options, const FrontEnd& frontEnd, std::ostream& errors) {
  try {
    Run run(options, frontEnd, errors);
    if (frontEnd.started) frontEnd.started(*run.machine, *run.game);
    EndReason reason = EndReason::ByItself;
    int status = 0;
    try {
      runGame(*run.game);
      run.noteEnd(reason, status);
    } catch (const ProgramEnd& end) {
      reason = EndReason::FromOutside;
      status = end.status();
      run.noteEnd(reason, status);
    }
    // The game's own time of its end, however long the last tones still sound.
    if (run.trace) run.trace->writeEnd(run.machine->now(), gameStateJson(*run.game));
    if (reason == EndReason::ByItself) {
      run.machine->present();
      run.drainSound();
    }
    if (run.seat) run.seat->flush();
    run.holdLastWord();
    if (run.follower && !run.follower->endNotice().empty() && frontEnd.notice == nullptr) {
      reportError(errors, run.follower->endNotice());
    }
    if (frontEnd.ended) frontEnd.ended(*run.machine, *run.game);
    return status;
  } catch (const IllegalFunctionCall& error) {
    errors << error.what() << std::endl;
    return kExitIllegalFunctionCall;
  } catch (const NetworkError& error) {
    reportError(errors, error.what());
    return kExitFailure;
  } catch (const BadInput& error) {
    reportError(errors, error.what());
    return kExitBadInput;
  } catch (const std::exception& error) {
    reportError(errors, error.what());
    return kExitFailure;
  }
}

}  // namespace zeva
