// Measures network games over loopback against a zeva-server and zeva programs of its own:
//   net_measure latency [KEYS]        a guest's key to the stream line that completes its
//                                     step (what the guest's replay needs to draw it)
//   net_measure catchup RECORDING [--window]
//                                     a watcher (headless, or a window on $DISPLAY) joining
//                                     after a whole battle: the time to replay it all and
//                                     end; and the stream's bytes per minute of play
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/replay/recording_format.h"
#include "machine/backend.h"
#include "net/relay_client.h"
#include "scenes/scene_count.h"
#include "tests/server/relay_process.h"
#include "text/number_from_text.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

pid_t spawn(std::vector<std::string> arguments, const std::string& out) {
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string firstLine(const std::string& file, std::string_view prefix) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(prefix)) return line;
    }
    usleep(10000);
  }
  return {};
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The next line that is a key line of the stream naming `word`, then the line after it,
// which shows that step complete.
bool awaitEcho(zeva::net::RelayClient& client, const std::string& word) {
  bool echoed = false;
  const auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    const auto line = client.nextLine(100ms);
    if (!line) {
      if (client.ended()) return false;
      continue;
    }
    if (echoed) return true;
    echoed = line->starts_with("k ") && line->ends_with(" " + word);
  }
  return false;
}

int latency(const fs::path& folder, int count) {
  zeva::relay::RelayProcess relay({"--max-keys-per-second", "100000"});
  std::ofstream(folder / "host.txt")
      << "key enter\ntype ANA\nkey enter\nkey . 3\nkey left\nkey enter\nkey space\nkey esc\n";
  const pid_t host = spawn({ZEVA_BINARY, "--headless", "--host", "ws://127.0.0.1:" + relay.port(),
                            "--script", (folder / "host.txt").string()},
                           (folder / "host.out").string());
  const std::string url = firstLine((folder / "host.out").string(), "ws://");
  if (url.empty()) return 1;
  zeva::net::RelayClient guest(zeva::net::readRelayAddress(url), zeva::net::joinHello());
  guest.nextLine(5s);  // joined
  // Keys out of the guest's time are lost: the host waits in it once the stream is quiet.
  while (guest.nextLine(300ms)) {
  }
  for (const std::string key : {"B", "I", "A", "%0D"}) {
    guest.send(zeva::net::keyLine({key}));
    if (!awaitEcho(guest, key)) {
      std::fprintf(stderr, "net_measure: no echo of %s\n", key.c_str());
      return 1;
    }
  }
  // Soldier 1 fires; then the host waits in the guest's turn.
  while (guest.nextLine(300ms)) {
  }
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    // Turning the nose, left and right: free, so a turn takes any number.
    const std::string key = i % 2 == 0 ? "%00K" : "%00M";
    const auto sent = Clock::now();
    guest.send(zeva::net::keyLine({key}));
    if (!awaitEcho(guest, key)) {
      std::fprintf(stderr, "net_measure: key %d had no echo\n", i);
      return 1;
    }
    times.push_back(milliseconds(Clock::now() - sent));
  }
  guest.abort();
  kill(host, SIGTERM);
  waitpid(host, nullptr, 0);
  std::sort(times.begin(), times.end());
  std::printf(
      "guest key to its step complete at the guest, %d keys: median %.3f ms, worst %.3f ms\n",
      count, times[times.size() / 2], times.back());
  return 0;
}

int catchup(const fs::path& folder, const std::string& recordingFile, bool window) {
  std::ifstream in(recordingFile);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const zeva::Recording recording = zeva::readRecordingFile(recordingFile, zeva::kSceneCount);
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size() + 1;
  std::int64_t clock = 0;
  std::size_t sorties = 0;
  std::size_t keyLines = 0;
  for (const auto& event : recording.events) {
    clock = std::max(clock, event.clock);
    sorties += event.kind == zeva::RecordedEvent::Kind::Digest;
    keyLines += event.kind == zeva::RecordedEvent::Kind::Keys;
  }
  const double minutes =
      static_cast<double>(clock) / zeva::kRecordedTicksPerUnit / zeva::kUnitsPerSecond / 60;
  std::printf(
      "stream: %zu lines (%zu of keys), %zu bytes, %zu sorties, %.1f minutes of play: %.0f bytes "
      "per minute\n",
      lines.size(), keyLines, bytes, sorties, minutes, static_cast<double>(bytes) / minutes);

  zeva::relay::RelayProcess relay;
  constexpr std::string_view kCode = "CATCH2";
  zeva::net::RelayClient host(relay.room(kCode), zeva::net::hostHello());
  host.nextLine(5s);  // room
  // The whole battle, to its end, is in the room's stream before the watcher comes.
  std::vector<std::string> message;
  std::size_t size = 0;
  for (const auto& line : lines) {
    message.push_back(line);
    size += line.size() + 1;
    if (size > 3000) {
      host.send(message);
      message.clear();
      size = 0;
    }
  }
  host.send(message);
  std::this_thread::sleep_for(500ms);
  const auto start = Clock::now();
  const pid_t watcher =
      spawn({ZEVA_BINARY, window ? "--window" : "--headless", "--watch", relay.room(kCode).url(),
             "--trace", (folder / "watcher.jsonl").string()},
            (folder / "watcher.out").string());
  int status = 0;
  waitpid(watcher, &status, 0);
  std::printf(
      "a watcher joining after the battle: replayed it all and ended in %.0f ms (exit %d)\n",
      milliseconds(Clock::now() - start), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  host.close();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const fs::path folder = fs::temp_directory_path() / ("net_measure_" + std::to_string(getpid()));
  fs::create_directories(folder);
  int status = 2;
  const std::optional<int> keys =
      arguments.size() > 1 ? zeva::numberFromText<int>(arguments[1]) : std::optional<int>(200);
  if (!arguments.empty() && arguments[0] == "latency" && keys && *keys > 0) {
    status = latency(folder, *keys);
  } else if (arguments.size() >= 2 && arguments[0] == "catchup") {
    status = catchup(folder, arguments[1], arguments.size() > 2 && arguments[2] == "--window");
  } else {
    std::fprintf(stderr, "usage: net_measure latency [KEYS] | catchup RECORDING [--window]\n");
  }
  fs::remove_all(folder);
  return status;
}
