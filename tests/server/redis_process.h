#pragma once

// Debian's redis-server of the test's own: on a loopback port of its own, with its own
// data folder and nothing saved, stopped at the end and its folder removed.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/server/child_process.h"
#include "tests/server/loopback.h"

extern char** environ;

namespace zeva::relay {

inline constexpr const char* kRedisServer = "/usr/bin/redis-server";

class RedisProcess {
 public:
  static bool installed() { return std::filesystem::exists(kRedisServer); }

  RedisProcess() {
    folder_ = std::filesystem::temp_directory_path() /
              ("zeva-redis-" + std::to_string(getpid()) + "-" + freeLoopbackPort());
    std::filesystem::create_directories(folder_);
    // A free port may be taken by another test before the server binds it.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
      port_ = freeLoopbackPort();
      started_ = start();
    }
  }
  ~RedisProcess() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  // Starts it (again) and waits until it listens; false when it does not within 5 s.
  bool start() {
    std::vector<std::string> words = {kRedisServer,
                                      "--port",
                                      port_,
                                      "--bind",
                                      "127.0.0.1",
                                      "--dir",
                                      folder_.string(),
                                      "--save",
                                      "",
                                      "--appendonly",
                                      "no",
                                      "--logfile",
                                      (folder_ / "redis.log").string()};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    for (int i = 0; i < 250 && pid_ > 0; ++i) {
      // A server that could not bind has ended.
      if (endsWithin(pid_, std::chrono::milliseconds(20))) pid_ = 0;
      if (pid_ > 0 && listening()) return true;
    }
    stop();
    return false;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  bool started() const { return started_; }
  const std::string& port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + port_; }

 private:
  bool listening() const { return listensOnLoopback(port_); }

  std::string port_;
  std::filesystem::path folder_;
  pid_t pid_ = 0;
  bool started_ = false;
};

}  // namespace zeva::relay
