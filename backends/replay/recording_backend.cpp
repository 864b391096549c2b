#include "backends/replay/recording_backend.h"

#include <cmath>
#include <vector>

namespace zeva {

namespace {
// A follower learns that the steps before a line are complete only from the line: in a
// stretch with nothing to show (a wait with sound, a tune), a line at least this often
// of the game's clock lets it play them on.
constexpr std::int64_t kQuietTicks =
    static_cast<std::int64_t>(0.1 * kUnitsPerSecond * kRecordedTicksPerUnit);
// While the picture changes, a line at most this often: a host sends what it has 50
// times a second, so finer lines would reach a follower no sooner.
constexpr std::int64_t kFrameTicks =
    static_cast<std::int64_t>(kUnitsPerSecond * kRecordedTicksPerUnit / 50);
}  // namespace

RecordingBackend::RecordingBackend(Backend& player, const std::string& path,
                                   const RecordingHeader& header, LineSink stream)
    : Stage(player), stream_(std::move(stream)) {
  RecordingHeader named = header;
  named.version = thisBuild().version;
  named.rules = thisBuild().rules;
  const std::string text = headerText(named);
  if (!path.empty()) {
    file_.emplace(path, "the recording");
    file_->add(text);
  }
  if (stream_) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at);
      stream_(text.substr(at, end - at));
      at = end + 1;
    }
  }
}

void RecordingBackend::beginStep() {
  ++step_;
  clockReadThisStep_ = false;
  waitedUntil_.reset();
  if (sortieDigest_) {
    if (auto digest = sortieDigest_())
      write(RecordedEvent::Kind::Digest, {}, 0, std::move(*digest));
  }
}

double RecordingBackend::readClock() {
  if (!clockReadThisStep_ && !finished_) {
    derivedClock_ = derivedReading(clock_, waitedUntil_);
    clock_ = std::max(clock_, ticksAtOrAfter(inner().now()));
    clockReadThisStep_ = true;
  }
  return static_cast<double>(clock_) / kRecordedTicksPerUnit;
}

double RecordingBackend::now() {
  const bool fresh = !clockReadThisStep_ && !finished_;
  const double time = readClock();
  if (fresh) readingLine(false);
  return time;
}

void RecordingBackend::readingLine(bool needed) {
  const std::int64_t sinceLine = clock_ - clockWritten_;
  if (needed || clock_ != derivedClock_ || (frameSinceLine_ && sinceLine >= kFrameTicks) ||
      sinceLine >= kQuietTicks) {
    write(RecordedEvent::Kind::Clock);
  }
}

void RecordingBackend::waitUntil(double units) {
  beginStep();
  waitedUntil_ = units;
  inner().waitUntil(units);
}

void RecordingBackend::pollKeys(KeyBuffer& keys, PollState state) {
  beginStep();
  if (markWaits_ && state.waiting && writtenSinceMark_ && stepWritten_ < step_) {
    if (!clockReadThisStep_ && !finished_) {
      readClock();
      readingLine(true);
    }
    writtenSinceMark_ = false;
  }
  const std::size_t before = keys.pending();
  inner().pollKeys(keys, state);
  std::vector<std::string> delivered;
  for (std::size_t i = before; i < keys.pending(); ++i) delivered.push_back(keys.at(i));
  if (!delivered.empty()) {
    readClock();
    write(RecordedEvent::Kind::Keys, std::move(delivered));
  } else if (keys.pending() > 0) {
    // A key is read now, and whoever watches the keys may read the clock for it.
    now();
  }
}

void RecordingBackend::finish(EndReason reason, int status) {
  if (finished_) return;
  write(reason == EndReason::ByItself ? RecordedEvent::Kind::End : RecordedEvent::Kind::Stop, {},
        status);
  finished_ = true;
}

void RecordingBackend::write(RecordedEvent::Kind kind, std::vector<std::string> keys, int status,
                             std::string digest) {
  if ((!file_ && !stream_) || finished_) return;
  RecordedEvent event;
  event.kind = kind;
  event.steps = step_ - stepWritten_;
  event.clock = clock_;
  event.keys = std::move(keys);
  event.status = status;
  event.digest = std::move(digest);
  const std::string line = eventLine(event, clockWritten_);
  stepWritten_ = step_;
  clockWritten_ = clock_;
  frameSinceLine_ = false;
  writtenSinceMark_ = true;
  emit(line);
}

void RecordingBackend::emit(const std::string& line) {
  if (stream_) stream_(line.substr(0, line.size() - 1));
  if (file_) file_->add(line);
}

}  // namespace zeva
