#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backends/replay/recording_format.h"
#include "machine/backend.h"
#include "machine/line_file.h"

namespace zeva {

// How a game ended: by itself (its own end), or from outside with ProgramEnd.
enum class EndReason { ByItself, FromOutside };

// A stage over the back end that plays: it writes to a file, as the game goes, each clock reading
// and each key the game is given, so that ReplayBackend can give the game the same. Each line is on
// disk before the game goes on, so a killed program leaves a recording that replays up to there; a
// line that cannot be written ends the run (OutputError), as a recording with a hole would replay
// nothing after it. A reading the replay can derive is left out while the picture stands still, but
// for one line in every quiet stretch of the game's clock, so that those who follow a stream keep
// its pace.
class RecordingBackend : public Stage {
 public:
  // Every line, as it is written, also goes to `stream` when there is one (a network
  // game's stream); an empty path writes no file.
  using LineSink = std::function<void(const std::string& line)>;
  // Throws OutputError naming the file when it cannot be created.
  RecordingBackend(Backend& player, const std::string& path, const RecordingHeader& header,
                   LineSink stream = {});
  ~RecordingBackend() override = default;
  RecordingBackend(const RecordingBackend&) = delete;
  RecordingBackend& operator=(const RecordingBackend&) = delete;

  double now() override;
  void waitUntil(double units) override;
  void pollKeys(KeyBuffer& keys, PollState state) override;
  void showFrame(const Frame& frame) override {
    frameSinceLine_ = true;
    Stage::showFrame(frame);
  }

  // The last line: how the game ended, with this exit status. Later readings keep the
  // last time.
  void finish(EndReason reason, int status);

  // Asked at every step's start: the digest of the game state when a sortie starts there.
  void setSortieDigest(std::function<std::optional<std::string>()> digest) {
    sortieDigest_ = std::move(digest);
  }
  // A stream read live can replay a step only once a later line shows it complete: at a
  // wait for a key, read the clock when lines came since, so that those who follow
  // reach the wait with the game.
  void markWaits() { markWaits_ = writtenSinceMark_ = true; }

 private:
  void beginStep();
  double readClock();
  // The game reads the clock at this step for the first time: writes it unless the
  // replay can do without it.
  void readingLine(bool needed);
  // One line, stamped with the current step and clock.
  void write(RecordedEvent::Kind kind, std::vector<std::string> keys = {}, int status = 0,
             std::string digest = {});
  void emit(const std::string& line);

  std::optional<LineFile> file_;
  std::uint64_t step_ = 0;
  std::uint64_t stepWritten_ = 0;  // the step of the last line written
  std::int64_t clock_ = 0;         // the last reading, in recorded ticks
  std::int64_t clockWritten_ = 0;
  bool clockReadThisStep_ = false;
  std::optional<double> waitedUntil_;  // this step's wait; none at a keyboard read
  std::int64_t derivedClock_ = 0;      // what a replay derives for this step's reading
  bool frameSinceLine_ = false;
  bool finished_ = false;
  LineSink stream_;
  std::function<std::optional<std::string>()> sortieDigest_;
  bool markWaits_ = false;
  bool writtenSinceMark_ = false;
};

}  // namespace zeva
