#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/net/relay_link.h"
#include "backends/replay/replay_backend.h"
#include "machine/backend.h"
#include "machine/line_file.h"

namespace zeva {

// Between a live replay and the window: until the replay has caught up with the
// stream it shows and sounds nothing and waits for nothing (a late joiner catches up at
// full speed, silently); from then on it plays the stream's times a short buffer behind
// the host, against the network's jitter: as long as the lines of the last few seconds
// came late, between a floor and a ceiling. Catching up, its waits return at once, its
// clock left behind: the replay above keeps the game's time. The stream's lines wake the
// window's wait themselves.
class LivePace : public Stage {
 public:
  explicit LivePace(Backend& window) : Stage(window), window_(window) {}

  bool live() const { return live_; }
  // The replay has caught up: the stream's time `streamUnits` plays from now, a buffer
  // later.
  void goLive(double streamUnits);
  // Live, a line of the stream's time `streamUnits` has come: it plays no later than a
  // buffer from now, however long the stream was quiet before. Lines that end a wait for
  // a key (`atWait`) leave the buffer as it is: they come when the host's wait lets them,
  // and nothing flows behind them.
  void arrived(double streamUnits, bool atWait = false);
  // The buffer now, in units.
  double buffer() const { return buffer_; }

  double now() override { return window_.now() - offset_; }
  void waitUntil(double units) override;
  void queueSound(double start, int frequency, int units) override;
  void showFrame(const Frame& frame) override;
  void present() override;
  void silentAnimationStep() override;

 private:
  Backend& window_;
  bool live_ = false;
  double offset_ = 0;  // a stream time plays at this much later on the window's clock
  double buffer_ = 0;
  // Each recent line's lateness: when it came, and how far behind its stream time.
  struct Lateness {
    double at;
    double behind;
  };
  std::deque<Lateness> recent_;
  void showHeldFrame();

  // The last frame handed over while catching up, shown once the replay goes live or
  // presents.
  std::vector<std::uint8_t> heldIndices_;
  std::array<std::uint32_t, colour::kCount> heldPalette_{};
  bool holding_ = false;
};

struct FollowHooks {
  bool guest = false;
  // The game asks soldier 2, the guest, for a key.
  std::function<bool()> inGuestTime;
  // Headless: the guest's keys, one script line at each of its waits.
  Backend* script = nullptr;
  // In the window: its pace, and the window kept answering while the stream is awaited.
  LivePace* pace = nullptr;
  std::function<void(const std::string&)> notice;
};

// A guest's or a watcher's side of a network game: the host's stream, replayed as it
// comes, and the guest's keys sent back in his time.
class Follower : public LiveRecording {
 public:
  Follower(RelayLink& link, FollowHooks hooks);

  // Reads the stream's settings (up to its first event) into `reader`. Throws BadInput
  // when the host runs another build, naming both.
  void readSettings(RecordingReader& reader);
  // The players, once they exist: the guest's script headless, the window's pace.
  void setPlayers(Backend* script, LivePace* pace) {
    hooks_.script = script;
    hooks_.pace = pace;
  }

  bool awaitLines(RecordingReader& reader, const Need& need) override;
  void playerKeys(const KeyBuffer& keys) override;

  // Keeps the stream, as it comes, in a file: the host's recording. Throws OutputError
  // naming the file when it cannot be created, and from any later call that cannot
  // write a line to it.
  void recordTo(const std::string& path);

  // How the stream ended, as one line ("the host has left").
  const std::string& endNotice() const { return endNotice_; }

 private:
  // Adds the lines that came within `wait`; false when none did.
  bool take(RecordingReader& reader, std::chrono::milliseconds wait);
  void add(RecordingReader& reader, const std::string& line);
  void send(const std::vector<std::string>& keys, bool mayWait);

  RelayLink& link_;
  FollowHooks hooks_;
  std::optional<LineFile> file_;
  std::vector<std::string> settings_;  // the lines read before the file was named
  bool over_ = false;
  bool hostLeft_ = false;
  bool streamFull_ = false;
  std::string endNotice_;
  std::optional<std::uint64_t> askedAt_;  // the step whose wait the script last answered
  bool atWait_ = false;                   // the replay waits for the lines of a key wait
  double allowance_;                      // keys the relay still takes this second
  std::chrono::steady_clock::time_point allowanceTime_ = std::chrono::steady_clock::now();
};

}  // namespace zeva
