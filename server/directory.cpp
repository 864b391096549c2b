/*
 * Keeps room codes in memory and hands the longest waiting one to a matcher that asks. offer
 * queues a code, take turns it into a claim with a deadline, and a claim that lapses sends it back
 * until its waiting time is over; seatTaken and ended drop it from both. A separate list of
 * battles keeps a code until ended. The public methods lock mutex_, and putBack, release,
 * expireClaims and forget rely on that lock being held.
 */
#include "server/directory.h"

#include <chrono>

namespace zeva::relay {

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

MemoryDirectory::MemoryDirectory(DirectoryTimes times, std::function<double()> clock, Waits waits,
                                 unsigned seed)
    : times_(times), clock_(std::move(clock)), waits_(std::move(waits)), random_(seed) {}

void MemoryDirectory::putBack(const std::string& code, double offeredAt) {
  if (waiting_.contains(code)) return;
  waiting_.emplace(code, offeredAt);
  queue_.emplace(offeredAt, code);
}

void MemoryDirectory::release(const std::string& code, double now) {
  const auto claim = taken_.find(code);
  if (claim == taken_.end()) return;
  const double offeredAt = claim->second.offeredAt;
  claimOf_.erase(claim->second.matcher);
  taken_.erase(claim);
  // The room returns under its first offer time, so it regains its place but no extra time:
  // offered at 100 with 60 seconds to wait, it runs out at 160 however often it was claimed.
  if (offeredAt + times_.waitSeconds > now && waits_(code)) putBack(code, offeredAt);
}

void MemoryDirectory::expireClaims(double now) {
  // release erases from taken_, which would invalidate the running iterator, so the codes are
  // gathered first.
  std::vector<std::string> expired;
  for (const auto& [code, claim] : taken_) {
    if (claim.deadline <= now) expired.push_back(code);
  }
  for (const auto& code : expired) release(code, now);
}

void MemoryDirectory::forget(const std::string& code) {
  if (const auto entry = waiting_.find(code); entry != waiting_.end()) {
    queue_.erase({entry->second, code});
    waiting_.erase(entry);
  }
  if (const auto claim = taken_.find(code); claim != taken_.end()) {
    claimOf_.erase(claim->second.matcher);
    taken_.erase(claim);
  }
}

void MemoryDirectory::offer(const std::string& code) {
  const std::lock_guard lock(mutex_);
  const double now = clock_();
  forget(code);
  putBack(code, now);
  if (!battleIndex_.contains(code)) {
    battleIndex_.emplace(code, battles_.size());
    battles_.push_back(code);
  }
}

void MemoryDirectory::seatTaken(const std::string& code) {
  const std::lock_guard lock(mutex_);
  forget(code);
}

void MemoryDirectory::ended(const std::string& code) {
  const std::lock_guard lock(mutex_);
  forget(code);
  const auto place = battleIndex_.find(code);
  if (place == battleIndex_.end()) return;
  const std::size_t index = place->second;
  battleIndex_.erase(place);
  if (index + 1 != battles_.size()) {
    // The last battle moves into the gap, which avoids shifting the rest but changes the order:
    // from A, B, C, ending A leaves C, B.
    battles_[index] = std::move(battles_.back());
    battleIndex_[battles_[index]] = index;
  }
  battles_.pop_back();
}

std::optional<std::string> MemoryDirectory::take(const std::string& matcher) {
  const std::lock_guard lock(mutex_);
  const double now = clock_();
  expireClaims(now);
  // Asking again means the last room could not be joined: another one, then that one back.
  std::optional<std::string> previous;
  if (const auto held = claimOf_.find(matcher); held != claimOf_.end()) previous = held->second;
  std::optional<std::string> found;
  double waitingSince = 0;
  int stale = 0;
  while (!queue_.empty() && stale < kStaleEntriesPerTake) {
    const auto [offeredAt, code] = *queue_.begin();
    queue_.erase(queue_.begin());
    waiting_.erase(code);
    // The oldest come first, so the entries that ran out cost nothing to pass.
    if (offeredAt + times_.waitSeconds <= now) continue;
    // A refused room leaves the queue until it is offered again. After kStaleEntriesPerTake of
    // them the call gives up, so it may return nothing although others still wait.
    if (!waits_(code)) {
      ++stale;
      continue;
    }
    waitingSince = offeredAt;
    found = code;
    break;
  }
  // This must follow the search, or the matcher could be given the same room again, and precede
  // the new claim, because release erases the matcher's entry in claimOf_.
  if (previous) release(*previous, now);
  if (found) {
    taken_[*found] = Claim{matcher, waitingSince, now + times_.claimSeconds};
    claimOf_[matcher] = *found;
  }
  return found;
}

std::optional<std::string> MemoryDirectory::anyBattle() {
  const std::lock_guard lock(mutex_);
  // Without this the upper bound below would wrap round to a huge index.
  if (battles_.empty()) return std::nullopt;
  return battles_[std::uniform_int_distribution<std::size_t>(0, battles_.size() - 1)(random_)];
}

void MemoryDirectory::tick() {
  const std::lock_guard lock(mutex_);
  const double now = clock_();
  expireClaims(now);
  // The queue is ordered by offer time, so the first entry still in time ends the sweep.
  while (!queue_.empty() && queue_.begin()->first + times_.waitSeconds <= now) {
    waiting_.erase(queue_.begin()->second);
    queue_.erase(queue_.begin());
  }
}

std::size_t MemoryDirectory::waitingCount() const {
  const std::lock_guard lock(mutex_);
  return waiting_.size();
}

std::size_t MemoryDirectory::battleCount() const {
  const std::lock_guard lock(mutex_);
  return battles_.size();
}

}  // namespace zeva::relay
