// Network games over loopback: a relay of the test's own, headless hosts, guests and
// watchers as separate programs, and clients of the test's own where a program cannot
// play the part (another build's host).
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/native/network_module.h"
#include "backends/replay/recording_format.h"
#include "net/relay_client.h"
#include "tests/server/child_process.h"
#include "tests/server/loopback.h"
#include "tests/server/redis_process.h"
#include "tests/server/relay_process.h"
#include "tests/server/scratch.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A missing file reads as empty text, so the polling helpers below need not tell "not there yet"
// from "nothing written yet".
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// Counts line ends, so a last line that is still being written does not count.
std::size_t lineCount(const fs::path& path) {
  const std::string text = readFile(path);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// One zeva program, its output in NAME.out and NAME.err of the test's folder.
class Game {
 public:
  // The program is started right here. If that fails pid_ stays 0, and wait() then gives -1 at
  // once.
  Game(const fs::path& folder, const std::string& name, std::vector<std::string> arguments)
      : folder_(folder), name_(name) {
    arguments.insert(arguments.begin(), ZEVA_BINARY);
    // The pointers are taken after the insert above, which may move the strings. The vector must
    // stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Each side keeps its seat tokens in its own folder.
    std::vector<std::string> environment;
    // An inherited XDG_STATE_HOME is left out, so the list holds just the one added below. The
    // folder depends on the name alone: a second game called "guest" finds what the first one
    // stored.
    for (char** each = environ; *each != nullptr; ++each) {
      if (!std::string_view(*each).starts_with("XDG_STATE_HOME=")) environment.push_back(*each);
    }
    environment.push_back("XDG_STATE_HOME=" + (folder / ("state-" + name)).string());
    std::vector<char*> envp;
    for (auto& each : environment) envp.push_back(each.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Outputs are emptied on opening, so a second game of the same name starts with fresh .out and
    // .err files.
    posix_spawn_file_actions_addopen(&actions, 1, path(".out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, path(".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Working in the test's folder lets the arguments name files plainly, such as host.txt or
    // guest.rec.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (posix_spawn(&pid_, ZEVA_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ends a program that is still running when a test leaves early through a failed ASSERT. SIGKILL
  // also works on one that was stopped with SIGSTOP, and the waitpid keeps it from staying behind
  // as a zombie.
  ~Game() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The exit status, or -1 when it had to be killed after `within`.
  int wait(std::chrono::seconds within = 60s) {
    if (pid_ <= 0) return -1;
    const int status = relay::endsWithinOrIsKilled(pid_, within);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  // The first line of its output that starts with `prefix`, waiting for it.
  std::string lineStarting(std::string_view prefix, std::chrono::seconds within = 20s) {
    return firstLineStarting(".out", prefix, within);
  }
  // The same of its standard error.
  std::string errLineStarting(std::string_view prefix, std::chrono::seconds within = 20s) {
    return firstLineStarting(".err", prefix, within);
  }
  std::string firstLineStarting(const std::string& suffix, std::string_view prefix,
                                std::chrono::seconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      std::istringstream out(readFile(path(suffix)));
      for (std::string line; std::getline(out, line);) {
        if (line.starts_with(prefix)) return line;
      }
      std::this_thread::sleep_for(20ms);
    }
    return {};
  }
  std::string err() const { return readFile(path(".err")); }
  std::string path(const std::string& suffix) const {
    return (folder_ / (name_ + suffix)).string();
  }

 private:
  fs::path folder_;
  std::string name_;
  pid_t pid_ = 0;
};

// Waits until the file has more than `lines` lines.
bool grows(const fs::path& file, std::size_t lines, std::chrono::seconds within = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    // Strictly more: a caller who wants at least n lines passes n - 1.
    if (lineCount(file) > lines) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Waits until the file has stopped growing: no new line for `quiet`.
bool comesToRest(const fs::path& file, std::chrono::milliseconds quiet = 300ms,
                 std::chrono::seconds within = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  std::size_t lines = lineCount(file);
  auto grew = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
    if (const std::size_t now = lineCount(file); now != lines) {
      lines = now;
      grew = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - grew >= quiet) {
      return true;
    }
  }
  return false;
}

// This script types only ANA. BIA comes from the guest's script, so a trace with both names shows
// that the keys of both sides reached the game.
constexpr const char* kHostScript =
    "key enter\ntype ANA\nkey enter\nkey . 3\nkey left\nkey enter\nkey space\nkey esc\n";
constexpr const char* kGuestScript = "type BIA\nkey enter\nkey , 4\nkey right 2\nkey enter\n";
// Long enough (the guest sends at most 25 keys a second) to be stopped halfway through.
constexpr const char* kLongGuestScript =
    "type BIA\nkey enter\nkey , 30\nkey . 30\nkey right 2\nkey enter\n";

class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = relay::scratch("network");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    write("host.txt", kHostScript);
    write("guest.txt", kGuestScript);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  std::string file(const std::string& name) const { return readFile(folder_ / name); }
  fs::path at(const std::string& name) const { return folder_ / name; }

  // A side's run: its trace, its last screen and its recording of the stream.
  std::vector<std::string> outputs(const std::string& name) {
    return {"--trace", name + ".jsonl", "--screenshot", name + ".png", "--record", name + ".rec"};
  }
  std::unique_ptr<Game> start(const std::string& name, std::vector<std::string> arguments) {
    const auto more = outputs(name);
    arguments.insert(arguments.begin(), "--headless");
    arguments.insert(arguments.end(), more.begin(), more.end());
    return std::make_unique<Game>(folder_, name, arguments);
  }
  std::unique_ptr<Game> host(const relay::RelayProcess& relay, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--host", "ws://127.0.0.1:" + relay.port(), "--script",
                                          "host.txt"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return start("host", arguments);
  }
  // A host and a guest with the long script, the guest's keys arriving in the stream.
  struct Battle {
    std::unique_ptr<Game> hosting, joining;
    std::string url;
  };
  void startLongBattle(const relay::RelayProcess& relay, Battle& battle) {
    write("guest.txt", kLongGuestScript);
    battle.hosting = host(relay);
    battle.url = battle.hosting->lineStarting("ws://");
    ASSERT_FALSE(battle.url.empty()) << battle.hosting->err();
    battle.joining = start("guest", {"--join", battle.url, "--script", "guest.txt"});
    ASSERT_TRUE(grows(at("guest.rec"), 20));
  }
  // The guest stops; the host waits for his key, and its stream comes to rest.
  void stopTheGuest(Battle& battle) {
    battle.joining->signal(SIGSTOP);
    ASSERT_TRUE(comesToRest(at("host.rec")));
  }
  void expectSame(const std::string& one, const std::string& other) {
    for (const std::string suffix : {".jsonl", ".png", ".rec"}) {
      EXPECT_FALSE(file(one + suffix).empty()) << one << suffix;
      EXPECT_EQ(file(one + suffix), file(other + suffix)) << one << " and " << other << suffix;
    }
  }

  fs::path folder_;
};

TEST_F(Network, HostGuestAndWatcherPlayOneBattle) {
  relay::RelayProcess relay;
  // The relay is declared before the games and so destroyed after them; it outlives each side that
  // is connected to it.
  auto hosting = host(relay);
  // The host prints the address with the code of its room, so nobody else can be started before
  // this line has appeared.
  const std::string url = hosting->lineStarting("ws://");
  ASSERT_FALSE(url.empty()) << hosting->err();
  EXPECT_EQ(hosting->lineStarting("http://"),
            "http://127.0.0.1:" + relay.port() + "/?join=" + url.substr(url.rfind('/') + 1));
  auto watching = start("watcher", {"--watch", url});
  auto joining = start("guest", {"--join", url, "--script", "guest.txt"});
  EXPECT_EQ(hosting->wait(), 0) << hosting->err();
  EXPECT_EQ(joining->wait(), 0) << joining->err();
  EXPECT_EQ(watching->wait(), 0) << watching->err();
  expectSame("host", "guest");
  expectSame("host", "watcher");
  const std::string trace = file("host.jsonl");
  // Cuts out the trace's last record, so the names are looked for in the final state and not in an
  // earlier one.
  const std::string last = trace.substr(trace.rfind("{\"t\":"));
  EXPECT_NE(last.find("\"soldiers\":[{\"name\":\"ANA\""), std::string::npos) << last;
  EXPECT_NE(last.find("{\"name\":\"BIA\""), std::string::npos) << last;
  // The host's stream is a recording: it replays alone to the same end.
  Game replay(folder_, "replay", {"--headless", "--replay", "host.rec", "--trace", "replay.jsonl"});
  EXPECT_EQ(replay.wait(), 0) << replay.err();
  // The replay has no relay and no script, so an equal trace shows that the recording alone
  // carries all that decides the game.
  EXPECT_EQ(file("replay.jsonl"), trace);
}

TEST_F(Network, AWatcherWhoComesLateCatchesUp) {
  relay::RelayProcess relay;
  Battle battle;
  ASSERT_NO_FATAL_FAILURE(startLongBattle(relay, battle));
  ASSERT_NO_FATAL_FAILURE(stopTheGuest(battle));
  // The stream has come a long way.
  const std::size_t streamed = lineCount(at("host.rec"));
  auto watching = start("watcher", {"--watch", battle.url});
  ASSERT_TRUE(grows(at("watcher.rec"), streamed - 1));
  battle.joining->signal(SIGCONT);
  EXPECT_EQ(battle.hosting->wait(), 0) << battle.hosting->err();
  EXPECT_EQ(battle.joining->wait(), 0) << battle.joining->err();
  EXPECT_EQ(watching->wait(), 0) << watching->err();
  expectSame("host", "watcher");
  expectSame("host", "guest");
}

TEST_F(Network, AGuestWhoDropsOutIsFlownByTheComputerAndTakesHisSeatBack) {
  // While the guest is away two computers fly at full speed: the guest who comes back
  // may lag far behind on a busy machine without being dropped as too slow.
  relay::RelayProcess relay({"--max-queue-bytes", "268435456", "--max-stream-bytes", "268435456"});
  // The computer flies soldier 1; the guest fires and goes on at every wait of his.
  write("host.txt", "key enter\n");
  // Each of the 400 rounds adds two keys, a supply long enough to keep the guest playing through
  // the battle.
  std::string guestKeys = "type BIA\nkey enter\n";
  for (int i = 0; i < 400; ++i) guestKeys += "key space\nkey enter\n";
  write("guest.txt", guestKeys);
  auto hosting = host(relay, {"--cpu", "1", "--cpu-level", "3"});
  const std::string url = hosting->lineStarting("ws://");
  ASSERT_FALSE(url.empty()) << hosting->err();
  std::size_t before = 0;
  {
    // The block ends this game's life before the next one named "guest" starts, since both write
    // to the same files.
    Game first(folder_, "guest", {"--headless", "--join", url, "--script", "guest.txt"});
    ASSERT_TRUE(grows(at("host.rec"), 200));
    // A killed guest cannot take leave, so the relay and the host have to notice the lost
    // connection themselves.
    first.signal(SIGKILL);
    first.wait();
    // Counted after the guest has gone. Growth of more than 100 lines from here shows that the
    // battle goes on without him.
    before = lineCount(at("host.rec"));
  }
  // The computer takes the seat and plays on while the guest is away.
  ASSERT_TRUE(grows(at("host.rec"), before + 100));
  // The same name means the same state folder, and with it the seat token that the first guest
  // left there.
  auto back = start("guest", {"--join", url, "--script", "guest.txt"});
  // Longer than the usual limit, because this battle is played to its end.
  EXPECT_EQ(hosting->wait(120s), 0) << hosting->err();
  EXPECT_EQ(back->wait(), 0) << back->err();
  const std::string told = hosting->err();
  EXPECT_NE(told.find("the guest has left; the computer flies soldier 2"), std::string::npos)
      << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 3) << told;  // joined, left, joined
  // The guest who came back started a new recording, yet it must equal the host's in full: he is
  // given the stream from its beginning.
  expectSame("host", "guest");
  // The battle was played to its end: its report was shown and the end menu reached.
  EXPECT_NE(file("host.jsonl").find("\"flow\":\"endMenu\""), std::string::npos);
}

TEST_F(Network, TheHostLeavingEndsTheGuestCleanly) {
  relay::RelayProcess relay;
  Battle battle;
  ASSERT_NO_FATAL_FAILURE(startLongBattle(relay, battle));
  ASSERT_NO_FATAL_FAILURE(stopTheGuest(battle));
  battle.hosting->signal(SIGKILL);
  battle.hosting->wait();
  battle.joining->signal(SIGCONT);
  EXPECT_EQ(battle.joining->wait(), 0) << battle.joining->err();
  const std::string told = battle.joining->err();
  EXPECT_EQ(told, "zeva: the host has left; the game ends here\n");
  // What it received replays as a cut recording.
  EXPECT_EQ(file("guest.rec"), file("host.rec"));
  Game replay(folder_, "replay", {"--headless", "--replay", "guest.rec"});
  EXPECT_EQ(replay.wait(), 0) << replay.err();
}

// A follower's recording is a file the person asked for: one that cannot be written ends
// his run at once, in one line, rather than leaving a recording that stops halfway.
TEST_F(Network, AFollowersRecordingThatCannotBeWrittenEndsHisRunWithStatusTwo) {
  relay::RelayProcess relay;
  auto hosting = host(relay);
  const std::string url = hosting->lineStarting("ws://");
  ASSERT_FALSE(url.empty()) << hosting->err();
  Game watching(folder_, "watcher", {"--headless", "--watch", url, "--record", "/dev/full"});
  auto joining = start("guest", {"--join", url, "--script", "guest.txt"});
  EXPECT_EQ(watching.wait(), 2);
  EXPECT_EQ(watching.err(),
            "zeva: cannot write the recording /dev/full: No space left on device\n");
}

TEST_F(Network, AHostWithoutARelayRunsItsOwn) {
  auto hosting = start("host", {"--host", "--script", "host.txt"});
  const std::string url = hosting->lineStarting("ws://", 10s);
  if (url.empty() && hosting->err().find("port 7312") != std::string::npos) {
    GTEST_SKIP() << "port 7312 is taken here: " << hosting->err();
  }
  ASSERT_FALSE(url.empty()) << hosting->err();
  // Standard output has the join address alone: the relay here serves no page.
  EXPECT_EQ(readFile(hosting->path(".out")), url + "\n");
  EXPECT_NE(
      hosting->err().find("zeva: a relay runs in this program on port 7312 of every interface"),
      std::string::npos)
      << hosting->err();
  // The relay inside the game keeps its operator's log to itself.
  EXPECT_EQ(hosting->err().find("connection opened"), std::string::npos) << hosting->err();
  // The address is the local network's; loopback reaches the same relay.
  const std::string code = url.substr(url.rfind('/') + 1);
  auto joining = start("guest", {"--join", "ws://127.0.0.1:7312/" + code, "--script", "guest.txt"});
  EXPECT_EQ(hosting->wait(), 0) << hosting->err();
  EXPECT_EQ(joining->wait(), 0) << joining->err();
  expectSame("host", "guest");
}

TEST_F(Network, TwoStrangersMatchedPlayOneBattle) {
  relay::RelayProcess relay;
  const std::string url = "ws://127.0.0.1:" + relay.port();
  auto first = start("host", {"--match", url, "--script", "host.txt"});
  EXPECT_EQ(first->errLineStarting("zeva: waiting"),
            "zeva: waiting for someone; the computer flies soldier 2")
      << first->err();
  const std::string room = first->lineStarting("ws://");
  auto second = start("guest", {"--match", url, "--script", "guest.txt"});
  EXPECT_EQ(
      second->errLineStarting("zeva: you fly"),
      "zeva: you fly soldier 2 against a stranger in room " + room.substr(room.rfind('/') + 1))
      << second->err();
  EXPECT_EQ(first->wait(), 0) << first->err();
  EXPECT_EQ(second->wait(), 0) << second->err();
  expectSame("host", "guest");
}

TEST_F(Network, AStaleRoomCostsAMatcherOneMoreTry) {
  if (!relay::RedisProcess::installed()) {
    GTEST_SKIP() << "redis-server is needed (scripts/install-deps.sh --tests)";
  }
  relay::RedisProcess redis;
  ASSERT_TRUE(redis.started());
  relay::RelayProcess lost({"--directory", redis.url()});
  relay::RelayProcess relay({"--directory", redis.url()});
  // A public room whose relay is killed stays in the directory until its heartbeat ends.
  net::RelayClient waiting(lost.room("ZZZ234"), net::matchHello());
  ASSERT_EQ(waiting.nextLine(5s), net::roomAnswer("ZZZ234"));
  lost.stop(SIGKILL);
  const std::string url = "ws://127.0.0.1:" + relay.port();
  auto first = start("host", {"--match", url, "--script", "host.txt"});
  EXPECT_EQ(first->errLineStarting("zeva: waiting"),
            "zeva: waiting for someone; the computer flies soldier 2")
      << first->err();
  auto second = start("guest", {"--match", url, "--script", "guest.txt"});
  EXPECT_EQ(first->wait(), 0) << first->err();
  EXPECT_EQ(second->wait(), 0) << second->err();
  expectSame("host", "guest");
}

TEST_F(Network, AnotherBuildIsRefusedNamingBoth) {
  relay::RelayProcess relay;
  constexpr std::string_view kCode = "ZZZ234";
  // The test itself plays the host, because a real program would announce its own version and
  // rules.
  net::RelayClient other(relay.room(kCode), net::hostHello());
  // The relay's answer confirms the room. Both sides tried below need that room to exist.
  ASSERT_EQ(other.nextLine(5s), net::roomAnswer(kCode));
  // The opening lines of a stream with a foreign version and foreign rules, followed by one line
  // of play. A side that ignored the difference would have something to go on with.
  other.send({"zeva-recording 1", "clock 43200", "scene any", "sound on", "version 0.9.0",
              "rules 0123456789abcdef", "k 2 0 %0D"});
  for (const std::string side : {"--watch", "--join"}) {
    std::vector<std::string> arguments = {"--headless", side, relay.room(kCode).url()};
    // A headless guest needs a script for his keys. A watcher sends none and gets none.
    if (side == "--join") arguments.insert(arguments.end(), {"--script", "guest.txt"});
    Game refused(folder_, "refused", arguments);
    EXPECT_NE(refused.wait(), 0);
    const std::string told = refused.err();
    // One line in all, naming both versions: the host's 0.9.0 and this program's own.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find("zeva 0.9.0"), std::string::npos) << told;
    EXPECT_NE(told.find(std::string("zeva ") + ZEVA_VERSION), std::string::npos) << told;
  }
}

TEST_F(Network, BadAddressesAndRoomsAreOneLine) {
  relay::RelayProcess relay;
  relay::RelayProcess withoutDirectory({"--directory", "redis://127.0.0.1:1"});
  // A relay that takes connections and never answers them.
  const auto [silent, silentPort] = relay::listenOnLoopback(4);
  ASSERT_GE(silent, 0);
  const struct {
    std::vector<std::string> arguments;
    std::string told;
  } cases[] = {
      {{"--watch", "ws://127.0.0.1:" + relay.port()}, "names no room"},
      {{"--host", "ws://127.0.0.1:" + relay.port() + "/ABCDEF"}, "a host draws its own code"},
      {{"--join", "http://127.0.0.1/ABCDEF"}, "ws://"},
      {{"--watch", "ws://127.0.0.1:" + relay.port() + "/ABCDEF"}, "refused: no such room"},
      {{"--watch", "ws://127.0.0.1:1/ABCDEF"}, "cannot reach the relay"},
      {{"--watch", "wss://127.0.0.1:" + relay.port() + "/ABCDEF"}, "does not speak TLS"},
      {{"--watch", "wss://127.0.0.1:" + relay.port() + "/ABCDEF", "--ca", "missing.pem"},
       "cannot read the certificate authorities in 'missing.pem'"},
      {{"--watch", "ws://127.0.0.1:" + silentPort + "/ABCDEF"}, "does not answer"},
      {{"--join", "ws://127.0.0.1:" + relay.port() + "/ABCDEF", "--scene", "2"}, "from the host"},
      {{"--match", "ws://127.0.0.1:" + relay.port() + "/ABCDEF"}, "a host draws its own code"},
      {{"--match", "ws://127.0.0.1:1"}, "cannot reach the relay"},
      {{"--match", "ws://127.0.0.1:" + withoutDirectory.port()},
       "refused: matching is unavailable now"},
  };
  for (const auto& each : cases) {
    std::vector<std::string> arguments = {"--headless"};
    arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
    if (each.arguments[0] != "--watch") arguments.insert(arguments.end(), {"--script", "host.txt"});
    Game refused(folder_, "refused", arguments);
    EXPECT_NE(refused.wait(), 0) << each.told;
    const std::string told = refused.err();
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_NE(told.find(each.told), std::string::npos) << told;
  }
  close(silent);
}

// The relay refuses a taken seat as it refuses a room that is not there; the room can be
// watched, so the second guest is told so.
TEST_F(Network, ASecondGuestIsToldTheSeatIsTakenAndHowToWatch) {
  relay::RelayProcess relay;
  Battle battle;
  ASSERT_NO_FATAL_FAILURE(startLongBattle(relay, battle));
  const std::string& url = battle.url;
  const std::string code = url.substr(url.rfind('/') + 1);
  Game second(folder_, "second", {"--headless", "--join", url, "--script", "guest.txt"});
  EXPECT_EQ(second.wait(), 1);
  EXPECT_NE(second.err().find("the seat of room " + code + " is taken; zeva --watch " + url +
                              " watches the game"),
            std::string::npos)
      << second.err();
}

// The network module's refusals cross into the program as NetworkError, its own message
// intact, however the module was built.
TEST_F(Network, TheModuleThrowsNetworkErrorAcrossItsBoundary) {
  void* module = dlopen(ZEVA_NETWORK_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  const auto connect = reinterpret_cast<ConnectToRoom>(dlsym(module, kConnectToRoomEntry));
  ASSERT_NE(connect, nullptr);
  relay::RelayProcess relay;
  const struct {
    Options::Network network;
    std::string url;
    std::string told;
  } cases[] = {
      {Options::Network::Watch, "ws://127.0.0.1:1/ABCDEF", "cannot reach the relay"},
      {Options::Network::Join, "ws://[::1]:1/ABCDEF", "cannot reach the relay"},
      {Options::Network::Watch, "ws://127.0.0.1:" + relay.port() + "/ABCDEF",
       "refused: no such room"},
  };
  for (const auto& each : cases) {
    Options options;
    options.network = each.network;
    options.relayUrl = each.url;
    std::ostringstream out;
    RoomConnection room;
    try {
      delete connect(options, out, room);
      ADD_FAILURE() << each.url << " connected";
    } catch (const NetworkError& error) {
      EXPECT_NE(std::string(error.what()).find(each.told), std::string::npos) << error.what();
    } catch (...) {
      ADD_FAILURE() << each.url << ": not a NetworkError";
    }
  }
}

}  // namespace
}  // namespace zeva
