#include "app/trace_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "platform/key_names.h"

namespace zeva {

std::string jsonTime(double units) {
  if (!std::isfinite(units)) return "0";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, units);
  return std::string(text, result.ptr);
}

namespace {
constexpr std::size_t kBlockBytes = 64 * 1024;
}  // namespace

TraceWriter::TraceWriter(const std::string& path, TraceDelivery delivery)
    : path_(path),
      delivery_(delivery),
      file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (file_ < 0) throw OutputError("cannot write the trace " + path);
}

TraceWriter::~TraceWriter() {
  try {
    writeOut();
  } catch (const OutputError&) {
    // Nothing more can be said about a trace that failed while the program ends.
  }
  close(file_);
}

void TraceWriter::writeLine(const std::string& line) {
  pending_ += line;
  pending_ += '\n';
  if (delivery_ == TraceDelivery::EachLine || pending_.size() >= kBlockBytes) writeOut();
}

void TraceWriter::writeOut() {
  std::size_t written = 0;
  while (written < pending_.size()) {
    const ssize_t count = write(file_, pending_.data() + written, pending_.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      pending_.clear();
      throw OutputError("cannot write the trace " + path_);
    }
    written += static_cast<std::size_t>(count);
  }
  pending_.clear();
}

void TraceWriter::onTone(double start, int frequency, int units, SoundMode mode) {
  writeLine("{\"t\":" + jsonTime(start) + ",\"tone\":" + std::to_string(frequency) +
            ",\"units\":" + std::to_string(units) + ",\"mode\":\"" +
            (mode == SoundMode::Foreground ? "fg" : "bg") + "\"}");
}

void TraceWriter::onNote(double start, int frequency, int units, SoundMode) {
  writeLine("{\"t\":" + jsonTime(start) + ",\"note\":" + std::to_string(frequency) +
            ",\"units\":" + std::to_string(units) + "}");
}

void TraceWriter::onRest(double start, int units, SoundMode) {
  writeLine("{\"t\":" + jsonTime(start) + ",\"rest\":" + std::to_string(units) + "}");
}

void TraceWriter::onKey(double time, const std::string& key) {
  writeLine("{\"t\":" + jsonTime(time) + ",\"key\":" + jsonString(nameOfKey(key)) + "}");
}

void TraceWriter::writeEnd(double time, const std::string& stateJson) {
  writeLine("{\"t\":" + jsonTime(time) + ",\"end\":" + stateJson + "}");
  writeOut();
}

}  // namespace zeva
