/*
 * Sits between the game and the back end that plays, logging clock readings and delivered keys by
 * step. Each waitUntil or pollKeys begins a step, and within a step the clock is read from the
 * player at most once, so repeated readings agree and need one line. All lines go through write,
 * which stores steps and time relative to the line before.
 */
#include "platform/replay/recording_backend.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/keyboard.h"

namespace zeva {

RecordingBackend::RecordingBackend(Backend& player, const std::string& path,
                                   const RecordingHeader& header)
    : player_(player), path_(path), file_(std::fopen(path.c_str(), "wb")) {
  if (file_ == nullptr) {
    throw std::runtime_error("cannot write the recording " + path + ": " + std::strerror(errno));
  }
  const std::string text = headerText(header);
  if (std::fputs(text.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    // Saved before fclose, which may change errno. The file is closed here because the destructor
    // does not run when a constructor throws.
    const std::string reason = std::strerror(errno);
    std::fclose(file_);
    throw std::runtime_error("cannot write the recording " + path + ": " + reason);
  }
}

RecordingBackend::~RecordingBackend() {
  if (file_ != nullptr) std::fclose(file_);
}

void RecordingBackend::beginStep() {
  ++step_;
  clockReadThisStep_ = false;
}

double RecordingBackend::readClock() {
  if (!clockReadThisStep_ && !finished_) {
    // Rounded up, so that a reading after waitUntil(units) is never below units.
    const auto ticks = static_cast<std::int64_t>(std::ceil(player_.now() * kRecordedTicksPerUnit));
    // Never lets the recorded time run backwards.
    clock_ = std::max(clock_, ticks);
    clockReadThisStep_ = true;
  }
  return static_cast<double>(clock_) / kRecordedTicksPerUnit;
}

double RecordingBackend::now() {
  // Asked before readClock, which sets the flag.
  const bool fresh = !clockReadThisStep_ && !finished_;
  const double time = readClock();
  if (fresh) write(RecordedEvent::Kind::Clock);
  return time;
}

void RecordingBackend::waitUntil(double units) {
  beginStep();
  player_.waitUntil(units);
}

void RecordingBackend::pollKeys(Keyboard& keyboard, bool waiting) {
  beginStep();
  // New keys are those past the old count, so a press dropped by a full buffer is not recorded.
  const std::size_t before = keyboard.pending();
  player_.pollKeys(keyboard, waiting);
  std::vector<std::string> delivered;
  for (std::size_t i = before; i < keyboard.pending(); ++i) {
    delivered.push_back(keyboard.pendingKey(i));
  }
  if (!delivered.empty()) {
    // Brings clock_ up to date for the stamp on the Keys line; a later now() in this step then
    // writes no line of its own.
    readClock();
    write(RecordedEvent::Kind::Keys, std::move(delivered));
  } else if (keyboard.pending() > 0) {
    // A key is read now, and whoever watches the keys may read the clock for it.
    now();
  }
}

void RecordingBackend::queueSound(double start, int frequency, int units) {
  player_.queueSound(start, frequency, units);
}

void RecordingBackend::stopSound() { player_.stopSound(); }

void RecordingBackend::finish(bool byItself, int status) {
  if (finished_) return;
  // Written before finished_ is set, because write does nothing afterwards.
  write(byItself ? RecordedEvent::Kind::End : RecordedEvent::Kind::Stop, {}, status);
  finished_ = true;
}

void RecordingBackend::write(RecordedEvent::Kind kind, std::vector<std::string> keys, int status) {
  if (file_ == nullptr || finished_) return;
  RecordedEvent event;
  event.kind = kind;
  // Steps since the last line: at step 7, after a line at step 4, this is 3.
  event.steps = step_ - stepWritten_;
  event.clock = clock_;
  event.keys = std::move(keys);
  event.status = status;
  const std::string line = eventLine(event, clockWritten_);
  stepWritten_ = step_;
  clockWritten_ = clock_;
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    // The game goes on; the recording keeps what reached the disk.
    std::fprintf(stderr, "zeva: cannot write the recording %s: %s; recording stopped\n",
                 path_.c_str(), std::strerror(errno));
    std::fclose(file_);
    // Null stops later writes and keeps the destructor from closing the file twice.
    file_ = nullptr;
  }
}

}  // namespace zeva
