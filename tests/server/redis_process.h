#pragma once

// Debian's redis-server of the test's own: on a loopback port of its own, with its own
// data folder and nothing saved, stopped at the end and its folder removed.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zeva::relay {

inline constexpr const char* kRedisServer = "/usr/bin/redis-server";

class RedisProcess {
 public:
  static bool installed() { return std::filesystem::exists(kRedisServer); }

  RedisProcess() {
    folder_ = std::filesystem::temp_directory_path() /
              ("zeva-redis-" + std::to_string(getpid()) + "-" + freePort());
    std::filesystem::create_directories(folder_);
    // A free port may be taken by another test before the server binds it.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) {
      port_ = freePort();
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
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
      if (pid_ > 0 && listening()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
  static std::string freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    return std::to_string(ntohs(address.sin_port));
  }
  bool listening() const {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port_)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool open = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return open;
  }

  std::string port_;
  std::filesystem::path folder_;
  pid_t pid_ = 0;
  bool started_ = false;
};

}  // namespace zeva::relay
