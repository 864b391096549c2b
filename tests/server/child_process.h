#pragma once

// Waiting for a program a test started, bounded in time.
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

namespace zeva::relay {

// The child's wait status once it has ended, or nothing while it runs after `within`.
inline std::optional<int> endsWithin(pid_t pid, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The child's wait status, killing it when it has not ended within `within`.
inline int endsWithinOrIsKilled(pid_t pid, std::chrono::milliseconds within) {
  if (const auto status = endsWithin(pid, within)) return *status;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace zeva::relay
