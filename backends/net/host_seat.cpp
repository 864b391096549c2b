#include "backends/net/host_seat.h"

#include "backends/replay/recording_format.h"
#include "machine/errors.h"
#include "machine/keyboard.h"
#include "net/protocol.h"

namespace zeva {

namespace {

using namespace std::chrono_literals;

// Lines are held back this long at most, and sent sooner when they fill a message well
// below the relay's limit.
constexpr auto kFlushInterval = 20ms;
constexpr std::size_t kFlushBytes = 3000;
constexpr auto kGuestListen = 100ms;

struct GuestStateText {
  GuestState state;
  const char* text;
};
constexpr GuestStateText kGuestStateTexts[] = {
    {GuestState::Awaited, "waiting for a guest; meanwhile the computer flies soldier 2"},
    {GuestState::Coming, "the guest has joined and flies soldier 2 from his next turn"},
    {GuestState::Flying, "the guest flies soldier 2"},
    {GuestState::Left, "the guest has left; the computer flies soldier 2"},
    {GuestState::RelayGone, "the relay is gone; the computer flies soldier 2"},
};

}  // namespace

std::string guestStateText(GuestState state) {
  for (const auto& each : kGuestStateTexts) {
    if (each.state == state) return each.text;
  }
  return {};
}

HostSeat::HostSeat(Backend& inner, RelayLink& link, SeatHooks hooks)
    : Stage(inner), inner_(inner), link_(link), hooks_(std::move(hooks)) {
  tell(GuestState::Awaited);
}

void HostSeat::tell(GuestState state) {
  if (told_ == state) return;
  told_ = state;
  if (hooks_.guestState) hooks_.guestState(state);
}

std::optional<WakeClock::time_point> HostSeat::nextWorkAt() {
  if (outgoing_.empty() || linkLost_) return std::nullopt;
  return lastFlush_ + kFlushInterval;
}

void HostSeat::streamLine(const std::string& line) {
  if (linkLost_) return;
  outgoingBytes_ += line.size() + 1;
  outgoing_.push_back(line);
  if (outgoingBytes_ >= kFlushBytes) flush();
}

void HostSeat::flush() {
  lastFlush_ = std::chrono::steady_clock::now();
  if (outgoing_.empty() || linkLost_) return;
  link_.send(outgoing_);
  outgoing_.clear();
  outgoingBytes_ = 0;
}

void HostSeat::flushIfDue() {
  if (std::chrono::steady_clock::now() - lastFlush_ >= kFlushInterval) flush();
}

void HostSeat::takeLines(std::chrono::milliseconds wait) {
  while (!linkLost_) {
    const auto line = link_.nextLine(wait);
    wait = 0ms;
    if (!line) {
      if (link_.ended()) {
        linkLost_ = true;
        guestHere_ = false;
        guestKeys_.clear();
        if (hooks_.notice) hooks_.notice(link_.endReason() + "; the game goes on here");
        tell(GuestState::RelayGone);
      }
      return;
    }
    if (*line == net::kGuestJoined) {
      guestHere_ = true;
      if (hooks_.notice) hooks_.notice("the guest has joined");
      tell(pilotFlying_ ? GuestState::Coming : GuestState::Flying);
    } else if (*line == net::kGuestLeft) {
      guestHere_ = false;
      guestKeys_.clear();
      if (hooks_.notice) hooks_.notice("the guest has left; the computer flies soldier 2");
      tell(GuestState::Left);
    } else if (const auto words = net::readKeyLine(*line); words && guestHere_) {
      std::vector<std::string> keys;
      for (const auto word : *words) {
        // Leaving is the host's own: a guest leaves by closing his side.
        auto key = keyOfWord(word);
        if (key && keys::lastChar(*key) != keys::kEscape) keys.push_back(std::move(*key));
      }
      if (!keys.empty()) guestKeys_.push_back(std::move(keys));
    }
  }
}

bool HostSeat::awaitGuest(std::chrono::milliseconds limit) {
  flush();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!guestHere_ && !linkLost_ && std::chrono::steady_clock::now() < deadline) {
    takeLines(kGuestListen);
  }
  return guestHere_;
}

void HostSeat::fly(bool pilot) {
  if (pilotFlying_ == pilot) return;
  pilotFlying_ = pilot;
  if (hooks_.standIn) hooks_.standIn(pilot);
  if (!pilot) tell(GuestState::Flying);
}

void HostSeat::waitUntil(double units) {
  takeLines(0ms);
  flushIfDue();
  inner_.waitUntil(units);
}

void HostSeat::present() {
  flush();
  inner_.present();
}

void HostSeat::silentAnimationStep() {
  flushIfDue();
  inner_.silentAnimationStep();
}

void HostSeat::pollKeys(KeyBuffer& keys, PollState state) {
  const std::optional<int> request = hooks_.guestRequest ? hooks_.guestRequest() : std::nullopt;
  const bool fresh = request && request != lastRequest_;
  lastRequest_ = request;
  takeLines(0ms);
  // A host that waits for a key sends everything at once: the others see what he sees.
  if (state.idle) {
    flush();
  } else {
    flushIfDue();
  }
  // The computer takes the seat the moment the guest is gone, and hands it back at the
  // start of the guest's next request, never halfway through one.
  if (!guestHere_) fly(true);
  if (guestHere_ && fresh) fly(false);
  if (!request || pilotFlying_) {
    // Keys sent out of the guest's time are lost, as a person's are.
    guestKeys_.clear();
    inner_.pollKeys(keys, state);
    return;
  }
  if (hooks_.waitForGuest && state.waiting) {
    flush();
    while (guestKeys_.empty() && guestHere_) takeLines(kGuestListen);
    if (!guestHere_) {
      fly(true);
      inner_.pollKeys(keys, state);
      return;
    }
  }
  // Headless, the guest's keys come only at a wait, as a script's do: the same steps.
  const bool deliver = !hooks_.waitForGuest || state.waiting;
  if (deliver && !guestKeys_.empty()) {
    for (const std::string& key : guestKeys_.front()) keys.press(key);
    guestKeys_.pop_front();
  }
  // The person at the host may still leave; nothing else of his reaches the guest's time.
  inner_.pollKeys(
      hostKeys_,
      {.waiting = false, .idle = state.idle && keys.empty(), .soldierAsked = state.soldierAsked});
  while (!hostKeys_.empty()) {
    const std::string key = hostKeys_.take();
    if (keys::lastChar(key) == keys::kEscape) keys.press(key);
  }
}

}  // namespace zeva
