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

TraceWriter::TraceWriter(const std::string& path)
    : path_(path), file_(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {
  if (file_ < 0) throw OutputError("cannot write the trace " + path);
}

TraceWriter::~TraceWriter() { close(file_); }

void TraceWriter::writeLine(std::string line) {
  // Each line reaches the file as it happens, in one write: a window's trace can be
  // followed while the game runs, and a killed program leaves every line up to its end.
  line += '\n';
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t count = write(file_, line.data() + written, line.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) throw OutputError("cannot write the trace " + path_);
    written += static_cast<std::size_t>(count);
  }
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
}

}  // namespace zeva
