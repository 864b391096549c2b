#pragma once

// The directory of open public rooms, where strangers find one another: a public room is
// offered while its host waits for a guest, and a matcher takes one. Taking is atomic, so
// no seat is ever given to two matchers. This one lives in the relay's memory; the Redis
// one (redis_directory.h) is shared by several relays with the same interface.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zeva::relay {

struct DirectoryTimes {
  double waitSeconds = 600;  // a public room is offered this long, then only played
  double claimSeconds = 10;  // a taken room whose seat is not taken by then goes back
};
// Entries whose room is gone that one take skips before it gives up.
inline constexpr int kStaleEntriesPerTake = 64;

// One line saying why the directory cannot be used now.
class DirectoryUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Seconds of the wall clock, which every relay of a shared directory agrees on.
double wallSeconds();

// Every call may throw DirectoryUnavailable.
class Directory {
 public:
  virtual ~Directory() = default;
  // The public room `code` waits for a guest (again).
  virtual void offer(const std::string& code) = 0;
  // Its seat is taken: it is no longer offered, though still a public battle.
  virtual void seatTaken(const std::string& code) = 0;
  // The room has ended.
  virtual void ended(const std::string& code) = 0;
  // Takes a waiting room for `matcher` (its client's address), which gives back the room
  // it took before unless that seat was taken; nothing when no room waits.
  virtual std::optional<std::string> take(const std::string& matcher) = 0;
  // A public battle chosen at random, or nothing.
  virtual std::optional<std::string> anyBattle() = 0;
  // The room, offered before, still waits for a guest: offered again, within its time,
  // should the directory have lost it (a Redis started afresh).
  virtual void stillWaits(const std::string&) {}
  // Called now and then: claims and entries run out.
  virtual void tick() {}
};

class MemoryDirectory : public Directory {
 public:
  // `waits` says whether a room still waits for a guest (host there, seat free); an entry
  // whose room does not is stale and skipped.
  using Waits = std::function<bool(const std::string& code)>;
  explicit MemoryDirectory(
      DirectoryTimes times = {}, std::function<double()> clock = wallSeconds,
      Waits waits = [](const std::string&) { return true; },
      unsigned seed = std::random_device{}());

  void offer(const std::string& code) override;
  void seatTaken(const std::string& code) override;
  void ended(const std::string& code) override;
  std::optional<std::string> take(const std::string& matcher) override;
  std::optional<std::string> anyBattle() override;
  void tick() override;

  std::size_t waitingCount() const;
  std::size_t battleCount() const;

 private:
  struct Claim {
    std::string matcher;
    double offeredAt = 0;
    double deadline = 0;
  };
  void putBack(const std::string& code, double offeredAt);
  void release(const std::string& code, double now);
  void expireClaims(double now);
  void forget(const std::string& code);

  DirectoryTimes times_;
  std::function<double()> clock_;
  Waits waits_;
  std::minstd_rand random_;
  mutable std::mutex mutex_;
  std::map<std::string, double, std::less<>> waiting_;  // code -> when offered
  std::set<std::pair<double, std::string>> queue_;      // oldest offer first
  std::map<std::string, Claim, std::less<>> taken_;
  std::map<std::string, std::string, std::less<>> claimOf_;  // matcher -> code
  std::vector<std::string> battles_;
  std::unordered_map<std::string, std::size_t> battleIndex_;
};

}  // namespace zeva::relay
