#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/net/relay_link.h"
#include "machine/backend.h"

namespace zeva {

// How the host stands with his guest, as his title tells it.
// The page is told these by number.
enum class GuestState {
  Awaited = 0,    // nobody has come yet: the computer flies soldier 2 meanwhile
  Coming = 1,     // the guest has joined and takes his seat at soldier 2's next request
  Flying = 2,     // the guest flies soldier 2
  Left = 3,       // the guest has left: the computer flies soldier 2
  RelayGone = 4,  // the relay is gone: the computer flies soldier 2 here
};

// The few words a host's title gives the state.
std::string guestStateText(GuestState state);

// What the host's seat asks of the game it serves.
struct SeatHooks {
  // While the game asks soldier 2 (the guest's seat) for a key: which request it is (a
  // new one is a new turn, wait or attack); nothing in everyone else's time.
  std::function<std::optional<int>()> guestRequest;
  // The computer takes soldier 2's seat (true) or hands it back (false).
  std::function<void(bool flying)> standIn;
  // Headless: in the guest's time the game waits, with its clock standing still, for the
  // guest's next key or for the guest to leave, so that two scripts give one battle.
  bool waitForGuest = false;
  // Where a one-line notice goes (the guest came or left, the relay was lost).
  std::function<void(const std::string&)> notice;
  // Whenever the guest's state changes, and once at the start.
  std::function<void(GuestState)> guestState;
};

// The host's side of a network game, between the players (the person, the computer)
// and the recording that is streamed: the guest's keys reach the game only in the
// guest's time, the host's own only in everyone else's. While no guest is there, the
// computer flies soldier 2; a guest who comes back takes the seat at its next request.
class HostSeat : public Stage {
 public:
  HostSeat(Backend& inner, RelayLink& link, SeatHooks hooks);

  // A line of the recording, for the guest and the watchers.
  void streamLine(const std::string& line);
  // Sends the lines held back.
  void flush();
  // Waits up to `limit` for a guest to take the seat; false when none came.
  bool awaitGuest(std::chrono::milliseconds limit);
  bool guestSeated() const { return guestHere_ && !pilotFlying_; }

  void waitUntil(double units) override;
  void pollKeys(KeyBuffer& keys, PollState state) override;
  void present() override;
  void silentAnimationStep() override;
  // The lines held back are due to be sent; what the relay sends wakes the wait itself.
  std::optional<WakeClock::time_point> nextWorkAt() override;

 private:
  // Takes what the relay has sent, waiting at most `wait` for the first line.
  void takeLines(std::chrono::milliseconds wait);
  void flushIfDue();
  void fly(bool pilot);
  void tell(GuestState state);

  Backend& inner_;
  RelayLink& link_;
  SeatHooks hooks_;
  bool guestHere_ = false;
  bool linkLost_ = false;
  bool pilotFlying_ = true;
  std::optional<GuestState> told_;
  std::optional<int> lastRequest_;
  std::deque<std::vector<std::string>> guestKeys_;  // a key line's keys each
  KeyBuffer hostKeys_;                              // the person's, in the guest's time
  std::vector<std::string> outgoing_;
  std::size_t outgoingBytes_ = 0;
  std::chrono::steady_clock::time_point lastFlush_ = std::chrono::steady_clock::now();
};

}  // namespace zeva
