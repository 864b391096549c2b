#include "backends/net/follower.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "backends/replay/recording_format.h"
#include "machine/errors.h"
#include "net/protocol.h"

namespace zeva {

namespace {

using namespace std::chrono_literals;

// The live replay plays behind the host by the spread of its lines' lateness over the
// last seconds, and a margin: never less than a host's grouping of its lines (it sends
// what it has every 20 ms), never more than a ceiling.
constexpr double kLeastBufferSeconds = 0.02;
constexpr double kBufferMarginSeconds = 0.005;
constexpr double kMostBufferSeconds = 0.15;
constexpr double kLatenessMemorySeconds = 3;
constexpr double kOneMessageSeconds = 0.001;
constexpr auto kHeadlessListen = 200ms;
// The guest keeps below the relay's keys per second, or the relay closes on him.
constexpr double kKeysPerSecond = 25;

// How the game ended for those who follow it, one line each.
constexpr const char* kHostEnded = "the host has ended the game";
constexpr const char* kHostClosed = "the host's game was closed; the game ends here";
constexpr const char* kHostGone = "the host has left; the game ends here";
constexpr const char* kStreamFull = "the relay has ended the room: its stream is full";

}  // namespace

void LivePace::goLive(double streamUnits) {
  if (live_) return;
  live_ = true;
  arrived(streamUnits);
  showHeldFrame();
}

void LivePace::showHeldFrame() {
  if (!holding_) return;
  holding_ = false;
  window_.showFrame(
      Frame{std::span<const std::uint8_t, Frame::kPixels>(heldIndices_.data(), Frame::kPixels),
            heldPalette_});
}

void LivePace::arrived(double streamUnits, bool atWait) {
  if (!live_) return;
  const double now = window_.now();
  if (atWait && !recent_.empty()) {
    offset_ = std::min(offset_, now - streamUnits + buffer_);
    return;
  }
  while (!recent_.empty() && recent_.front().at < now - kLatenessMemorySeconds * kUnitsPerSecond)
    recent_.pop_front();
  // Lines that come together are one message: its last line was sent when it was written,
  // the earlier ones waited for it, which the host's grouping (the floor) covers.
  if (!recent_.empty() && now - recent_.back().at < kOneMessageSeconds * kUnitsPerSecond) {
    recent_.back().behind = std::min(recent_.back().behind, now - streamUnits);
  } else {
    recent_.push_back({now, now - streamUnits});
  }
  // The least late line of late shows the way through the network; those later by more
  // than the buffer would come after their time.
  double least = recent_.front().behind, most = least;
  for (const Lateness& line : recent_) {
    least = std::min(least, line.behind);
    most = std::max(most, line.behind);
  }
  buffer_ = std::clamp(most - least + kBufferMarginSeconds * kUnitsPerSecond,
                       kLeastBufferSeconds * kUnitsPerSecond, kMostBufferSeconds * kUnitsPerSecond);
  offset_ = least + buffer_;
}

void LivePace::waitUntil(double units) {
  if (live_) {
    window_.waitUntil(units + offset_);
  } else {
    // Catching up, the window still answers: closing it ends the program.
    KeyBuffer ignored;
    window_.pollKeys(ignored, {});
  }
}

void LivePace::queueSound(double start, int frequency, int units) {
  if (live_) window_.queueSound(start + offset_, frequency, units);
}

void LivePace::showFrame(const Frame& frame) {
  if (live_) {
    window_.showFrame(frame);
  } else {
    heldIndices_.assign(frame.indices.begin(), frame.indices.end());
    std::copy(frame.palette.begin(), frame.palette.end(), heldPalette_.begin());
    holding_ = true;
  }
}

void LivePace::present() {
  showHeldFrame();
  window_.present();
}

void LivePace::silentAnimationStep() {
  if (live_) window_.silentAnimationStep();
}

Follower::Follower(RelayLink& link, FollowHooks hooks)
    : link_(link), hooks_(std::move(hooks)), allowance_(kKeysPerSecond) {}

void Follower::readSettings(RecordingReader& reader) {
  while (!reader.headerDone()) {
    auto line = link_.nextLine(kHeadlessListen);
    if (!line) {
      if (link_.ended()) {
        throw BadInput("the stream ended before it began: " + link_.endReason());
      }
      continue;
    }
    if (*line == net::kHostLeft) throw BadInput("the host has left before the game began");
    const auto words = line->substr(0, 2);
    const bool event = words == "t " || words == "k " || words == "d " ||
                       line->starts_with("end ") || line->starts_with("stop ");
    // The builds are compared at the first event, when the settings before it are in the header,
    // and before the reader is given that event.
    if (event && isOtherBuild(reader.recording().header)) {
      const auto& header = reader.recording().header;
      throw BadInput("the host runs zeva " + header.version + " (rules " + header.rules +
                     "), this is zeva " + thisBuild().version + " (rules " + thisBuild().rules +
                     "): another build cannot join");
    }
    settings_.push_back(*line);
    add(reader, *line);
  }
}

void Follower::recordTo(const std::string& path) {
  file_.emplace(path, "the recording");
  std::string settings;
  for (const std::string& line : settings_) settings += line + '\n';
  file_->add(settings);
}

void Follower::add(RecordingReader& reader, const std::string& line) {
  reader.add(line);
  // The host's game ended by itself, or was ended from outside: told once, as it comes.
  if (endNotice_.empty() && reader.ended()) {
    endNotice_ = reader.recording().events.back().kind == RecordedEvent::Kind::End ? kHostEnded
                                                                                   : kHostClosed;
    if (hooks_.notice) hooks_.notice(endNotice_);
  }
  if (file_) file_->add(line + '\n');
}

bool Follower::take(RecordingReader& reader, std::chrono::milliseconds wait) {
  bool any = false;
  while (!over_) {
    auto line = link_.nextLine(wait);
    wait = 0ms;
    if (!line) {
      if (link_.ended()) {
        over_ = true;
        // A stream that has its end has told how it ended.
        if (reader.ended()) return any;
        endNotice_ = streamFull_ ? kStreamFull : hostLeft_ ? kHostGone : link_.endReason();
        if (hooks_.notice) hooks_.notice(endNotice_);
      }
      return any;
    }
    if (*line == net::kHostLeft || *line == net::kStreamFull) {
      hostLeft_ = true;
      streamFull_ = *line == net::kStreamFull;
      continue;
    }
    add(reader, *line);
    any = true;
    const auto& events = reader.recording().events;
    // The last line (the end) has no time.
    if (hooks_.pace != nullptr && !events.empty() && !reader.ended()) {
      hooks_.pace->arrived(static_cast<double>(events.back().clock) / kRecordedTicksPerUnit,
                           atWait_);
    }
  }
  return any;
}

bool Follower::awaitLines(RecordingReader& reader, const Need& need) {
  atWait_ = need.keyRead && need.waiting;
  // The guest's script answers the game's wait in his time, once the replay has
  // caught up with the host, who waits there for him.
  if (hooks_.guest && hooks_.script != nullptr && need.keyRead && need.waiting &&
      askedAt_ != need.step && hooks_.inGuestTime && hooks_.inGuestTime()) {
    if (!take(reader, 0ms)) {
      askedAt_ = need.step;
      KeyBuffer typed;
      hooks_.script->pollKeys(typed, {.waiting = true, .idle = true});
      std::vector<std::string> keys;
      for (std::size_t i = 0; i < typed.pending(); ++i) keys.push_back(typed.at(i));
      send(keys, true);
    } else {
      return true;
    }
  }
  if (take(reader, 0ms)) return true;
  if (over_) return false;
  if (hooks_.pace != nullptr && !hooks_.pace->live()) {
    const auto& events = reader.recording().events;
    const double clock = events.empty() ? 0 : static_cast<double>(events.back().clock);
    hooks_.pace->goLive(clock / kRecordedTicksPerUnit);
  }
  for (;;) {
    if (hooks_.pace != nullptr) {
      KeyBuffer pressed;
      // The window sleeps until a key, or until the relay's next line wakes it.
      hooks_.pace->pollKeys(pressed,
                            {.waiting = true, .idle = true, .soldierAsked = need.soldierAsked});
      for (std::size_t i = 0; i < pressed.pending(); ++i) {
        if (pressed.at(i) == std::string(1, keys::kEscape)) throw ProgramEnd(0);
      }
      playerKeys(pressed);
    }
    if (take(reader, hooks_.pace != nullptr ? 0ms : kHeadlessListen)) return true;
    if (over_) return false;
  }
}

void Follower::playerKeys(const KeyBuffer& keys) {
  if (!hooks_.guest || keys.pending() == 0) return;
  std::vector<std::string> pressed;
  for (std::size_t i = 0; i < keys.pending(); ++i) {
    if (keys.at(i) != std::string(1, keys::kEscape)) pressed.push_back(keys.at(i));
  }
  send(pressed, false);
}

void Follower::send(const std::vector<std::string>& keys, bool mayWait) {
  if (keys.empty() || over_) return;
  const auto refill = [&] {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - allowanceTime_).count();
    allowance_ = std::min(kKeysPerSecond, allowance_ + seconds * kKeysPerSecond);
    allowanceTime_ = now;
  };
  refill();
  const auto count = static_cast<double>(keys.size());
  // With 5 keys allowed and 10 to send, a script sleeps 5 / 25 = 0.2 seconds. More than 25 keys
  // are dropped even for a script, since the allowance never grows past that.
  if (allowance_ < count) {
    // A script waits for the relay's allowance; a person's burst beyond it is dropped.
    if (!mayWait || count > kKeysPerSecond) return;
    std::this_thread::sleep_for(
        std::chrono::duration<double>((count - allowance_) / kKeysPerSecond));
    refill();
  }
  allowance_ = std::max(0.0, allowance_ - count);
  std::vector<std::string> words;
  for (const std::string& key : keys) words.push_back(keyWord(key));
  // All the keys travel as one line, which HostSeat queues as one entry and presses at a single
  // poll.
  link_.send({net::keyLine(words)});
}

}  // namespace zeva
