#pragma once

// The directory of public rooms in Redis, shared by every relay behind a balancer. Each
// call is one short script, so taking a room is atomic across relays. A relay keeps a
// heartbeat key alive; the rooms of a relay whose heartbeat stopped are stale and skipped.
// Calls are synchronous with a short timeout; an unreachable Redis is tried again only
// after a pause, so a relay without it answers at once.
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "server/directory.h"

struct redisContext;

namespace zeva::relay {

struct RedisSettings {
  std::string host = "127.0.0.1";
  int port = 6379;
  DirectoryTimes times;
  std::function<double()> clock = wallSeconds;
  std::chrono::milliseconds timeout{250};
  std::chrono::milliseconds retryPause{1000};
};

// Reads `redis://HOST:PORT` into the settings, or throws std::invalid_argument with a
// one-line reason.
RedisSettings readRedisAddress(std::string_view url);

class RedisDirectory : public Directory {
 public:
  explicit RedisDirectory(RedisSettings settings);
  ~RedisDirectory() override;
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  void offer(const std::string& code) override;
  void seatTaken(const std::string& code) override;
  void ended(const std::string& code) override;
  std::optional<std::string> take(const std::string& matcher) override;
  std::optional<std::string> anyBattle() override;
  void stillWaits(const std::string& code) override;
  void tick() override;

 private:
  // Runs a script; throws DirectoryUnavailable.
  std::optional<std::string> run(std::string_view script, std::initializer_list<std::string> args);
  void connect();
  void heartbeat(bool due);
  [[noreturn]] void fail(const std::string& why);

  RedisSettings settings_;
  std::string relay_;  // this relay's name in the directory
  redisContext* context_ = nullptr;
  std::chrono::steady_clock::time_point retryAt_{};
  std::chrono::steady_clock::time_point beatAt_{};
  std::string lastError_;
  std::map<std::string, double> offeredAt_;  // this relay's rooms that wait, by when offered
};

}  // namespace zeva::relay
