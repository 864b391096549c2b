#pragma once

// A zeva-server of the test's own on loopback: started with the options given, its port
// read from its first line, stopped (or killed) at the end.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "net/relay_client.h"
#include "tests/server/child_process.h"

extern char** environ;

namespace zeva::relay {

class RelayProcess {
 public:
  // The command that starts a relay: zeva-server and its options, perhaps behind a
  // launcher such as taskset.
  struct Command {
    std::vector<std::string> words;
  };

  explicit RelayProcess(Command command) {
    std::vector<char*> argv;
    for (auto& word : command.words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string& program = command.words.at(0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + program);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output_ = out[0];
    const std::string line = readLine(std::chrono::seconds(10));
    const std::string prefix = "zeva-server: listening on ";
    if (!line.starts_with(prefix)) throw std::runtime_error("zeva-server said '" + line + "'");
    const std::string endpoint = line.substr(prefix.size());
    port_ = endpoint.substr(endpoint.rfind(':') + 1);
    host_ = endpoint.substr(0, endpoint.rfind(':'));
  }

#ifdef ZEVA_SERVER
  // The build's own relay with these options.
  explicit RelayProcess(std::vector<std::string> options = {}, std::string listen = "127.0.0.1:0")
      : RelayProcess(commandOf(std::move(options), std::move(listen))) {}
#endif
  ~RelayProcess() {
    stop(SIGTERM);
    close(output_);
  }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  // The status it ended with, waiting at most a few seconds before killing it.
  int stop(int signal) {
    if (pid_ <= 0) return status_;
    kill(pid_, signal);
    status_ = endsWithinOrIsKilled(pid_, std::chrono::seconds(5));
    pid_ = 0;
    return status_;
  }

  net::RelayAddress room(std::string_view code) const {
    net::RelayAddress address;
    address.host = host_;
    address.port = port_;
    address.code = code;
    return address;
  }
  const std::string& port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
#ifdef ZEVA_SERVER
  static Command commandOf(std::vector<std::string> options, std::string listen) {
    Command command{{ZEVA_SERVER, "--listen", std::move(listen)}};
    command.words.insert(command.words.end(), options.begin(), options.end());
    return command;
  }
#endif

  std::string readLine(std::chrono::milliseconds wait) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{output_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char character = 0;
      if (read(output_, &character, 1) != 1) break;
      if (character == '\n') return line;
      line += character;
    }
    return line;
  }

  pid_t pid_ = 0;
  int status_ = 0;
  int output_ = -1;
  std::string host_;
  std::string port_;
};

// Reading a client's lines within bounded times.
// Every line until `count` have come or the time is up.
inline std::vector<std::string> receive(
    net::RelayClient& client, std::size_t count,
    std::chrono::milliseconds within = std::chrono::seconds(10)) {
  std::vector<std::string> lines;
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    if (auto line = client.nextLine(std::chrono::milliseconds(100))) lines.push_back(*line);
    if (client.ended()) break;
  }
  return lines;
}

inline std::string receiveOne(net::RelayClient& client) {
  const auto lines = receive(client, 1);
  return lines.empty() ? "" : lines[0];
}

// Waits for the end of the connection, reading what is left.
inline bool waitForEnd(net::RelayClient& client, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!client.ended() && std::chrono::steady_clock::now() < deadline)
    client.nextLine(std::chrono::milliseconds(20));
  return client.ended();
}

}  // namespace zeva::relay
