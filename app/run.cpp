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

// Everything one run owns, built in the order the parts depend on each other.
struct Run {
  Run(const Options& options, const FrontEnd& frontEnd, std::ostream& errors)
      : diagnostics([&errors](const std::string& line) { reportError(errors, line); }) {
    using Network = Options::Network;
    double startSeconds = frontEnd.startSecondsOfDay.value_or(localSecondsOfDay());
    std::optional<int> scene = options.scene;
    bool muted = options.mute;
    std::optional<Recording> recording;
    if (!options.replayPath.empty()) {
      recording = readRecordingFile(options.replayPath, kSceneCount);
      startSeconds = recording->header.startSecondsOfDay;
      scene = recording->header.scene;
      muted = recording->header.muted;
    }
    const bool following = options.network == Network::Join || options.network == Network::Watch;
    if (options.network != Network::None) {
      if (!frontEnd.connectRelay) throw BadInput("this front end plays no network games");
      try {
        link = frontEnd.connectRelay();
      } catch (const std::runtime_error& error) {
        throw NetworkError(error.what());
      }
    }
    if (following) {
      live.emplace(options.relayUrl, kSceneCount);
      follower = std::make_unique<Follower>(
          *link, FollowHooks{.guest = options.network == Network::Join,
                             .inGuestTime = [this] { return guestRequest().has_value(); },
                             .notice = frontEnd.notice});
      follower->readSettings(*live);
      const RecordingHeader& header = live->recording().header;
      startSeconds = header.startSecondsOfDay;
      scene = header.scene;
      muted = header.muted;
    }
    if (options.clockSeconds) startSeconds = *options.clockSeconds;
    if (!options.tracePath.empty()) {
      trace.emplace(options.tracePath,
                    frontEnd.realTime ? TraceDelivery::EachLine : TraceDelivery::InBlocks);
    }
    if (frontEnd.makePlayer) player = frontEnd.makePlayer(diagnostics);
    // What the relay sends ends the player's sleep for a key, for the stage it is for.
    if (link && player) link->onArrival([backend = player.get()] { backend->wake(); });
    Backend* gameBackend = player.get();
    const bool hosting = options.network == Network::Host;
    // A replay brings the computer's keys with it; the pilots fly only live games. A
    // host's computer stands in for the guest while he is away.
    if (!recording && !following && (options.cpuSoldiers[0] || options.cpuSoldiers[1] || hosting)) {
      pilots = std::make_unique<PilotBackend>(
          *player, frontEnd.realTime ? kUnitsPerSecond / kPilotKeysPerSecond : 0);
      for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
        if (!options.cpuSoldiers[soldier.index()] && !(hosting && soldier == kSoldier2)) continue;
        PilotSettings settings{.soldier = soldier,
                               .seed = static_cast<std::uint32_t>(startSeconds) * 2 +
                                       static_cast<std::uint32_t>(soldier.index())};
        if (options.cpuName) settings.name = *options.cpuName;
        if (options.cpuLevel) settings.level = *options.cpuLevel;
        pilots->addPilot(settings);
      }
      gameBackend = pilots.get();
    }
    if (hosting) {
      seat = std::make_unique<HostSeat>(
          *gameBackend, *link,
          SeatHooks{.guestRequest = [this] { return guestRequest(); },
                    .standIn = [this](bool flying) { pilots->setFlying(kSoldier2, flying); },
                    .waitForGuest = !frontEnd.realTime,
                    .notice = frontEnd.notice,
                    .guestState = frontEnd.guestState});
      gameBackend = seat.get();
    }
    if (recording) {
      replay =
          std::make_unique<ReplayBackend>(std::move(*recording), options.replayPath, player.get());
      gameBackend = replay.get();
    } else if (following) {
      // Headless, the player is the guest's script, asked at his waits; in the window the
      // replay plays at the stream's pace.
      Backend* shown = nullptr;
      if (frontEnd.realTime && player) {
        pace = std::make_unique<LivePace>(*player);
        shown = pace.get();
      }
      follower->setPlayers(frontEnd.realTime ? nullptr : player.get(), pace.get());
      replay = std::make_unique<ReplayBackend>(*live, *follower, options.relayUrl, shown);
      gameBackend = replay.get();
    } else if (!options.recordPath.empty() || hosting) {
      RecordingHeader header;
      header.startSecondsOfDay = std::floor(startSeconds);
      header.scene = scene;
      header.muted = muted;
      RecordingBackend::LineSink stream;
      if (seat) stream = [this](const std::string& line) { seat->streamLine(line); };
      try {
        recorder = std::make_unique<RecordingBackend>(*gameBackend, options.recordPath, header,
                                                      std::move(stream));
      } catch (const std::runtime_error& error) {
        throw OutputError(error.what());
      }
      if (seat) recorder->markWaits();
      gameBackend = recorder.get();
    }
    if (following && !options.recordPath.empty()) {
      // A guest's or a watcher's recording is the host's stream, line for line.
      try {
        follower->recordTo(options.recordPath);
      } catch (const std::runtime_error& error) {
        throw OutputError(error.what());
      }
    }
    if (recorder) recorder->setSortieDigest(sortieDigests());
    if (replay) replay->setSortieDigest(sortieDigests());
    machine = std::make_unique<Machine>(*gameBackend, startSeconds);
    game = std::make_unique<Game>(*machine);
    game->forcedScene = scene;
    game->startMuted = muted;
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
    if (seat && !frontEnd.realTime) seat->awaitGuest(kGuestArrival);
  }

  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  // The relay's thread wakes the player no more once it is gone.
  ~Run() {
    if (link) link->onArrival(nullptr);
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

  // The game has ended by itself, or with ProgramEnd(status) from the back end.
  void noteEnd(bool byItself, int status) {
    if (recorder) recorder->finish(byItself, status);
    if (replay && byItself) replay->checkEndedHere();
  }

  // Shows how a followed game ended until the person has read it: a key, or the window
  // closed.
  void holdLastWord(const FrontEnd& frontEnd) {
    if (!follower || player == nullptr || !frontEnd.lastWord) return;
    if (follower->endNotice().empty()) return;
    frontEnd.lastWord(follower->endNotice());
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
};

}  // namespace

void reportError(std::ostream& errors, const std::string& message) {
  errors << "zeva: " << printableLine(message) << std::endl;
}

int runGameProgram(const Options& options, const FrontEnd& frontEnd, std::ostream& errors) {
  try {
    Run run(options, frontEnd, errors);
    if (frontEnd.started) frontEnd.started(*run.machine, *run.game);
    int status = 0;
    bool endedByItself = false;
    try {
      runGame(*run.game);
      run.noteEnd(true, 0);
      endedByItself = true;
    } catch (const ProgramEnd& end) {
      status = end.status();
      run.noteEnd(false, status);
    }
    // The game's own time of its end, however long the last tones still sound.
    if (run.trace) run.trace->writeEnd(run.machine->now(), gameStateJson(*run.game));
    if (endedByItself) {
      run.machine->present();
      run.drainSound();
    }
    if (run.seat) run.seat->flush();
    run.holdLastWord(frontEnd);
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
