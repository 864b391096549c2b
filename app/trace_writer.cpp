#include "app/trace_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "machine/key_names.h"

namespace zeva {

namespace {

void appendTime(std::string& out, double units) {
  if (!std::isfinite(units)) {
    out += '0';
    return;
  }
  char text[32];
#if defined(__cpp_lib_to_chars)
  const auto result = std::to_chars(text, text + sizeof text, units);
  out.append(text, result.ptr);
#else
  // The page's C++ library has no to_chars for reals, and the page writes no trace: the
  // shortest digits that read back as the same value do there.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, units);
    if (std::strtod(text, nullptr) == units) break;
  }
  out += text;
#endif
}

void appendWhole(std::string& out, int value) {
  char text[16];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

}  // namespace

std::string jsonTime(double units) {
  std::string text;
  appendTime(text, units);
  return text;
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

// Lines are built straight into the pending text: a traced run writes hundreds of
// thousands of them.
void TraceWriter::beginLine(double time, std::string_view field) {
  pending_ += "{\"t\":";
  appendTime(pending_, time);
  pending_ += ",\"";
  pending_ += field;
  pending_ += "\":";
}

void TraceWriter::endLine() {
  pending_ += "}\n";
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
  beginLine(start, "tone");
  appendWhole(pending_, frequency);
  pending_ += ",\"units\":";
  appendWhole(pending_, units);
  pending_ += mode == SoundMode::Foreground ? ",\"mode\":\"fg\"" : ",\"mode\":\"bg\"";
  endLine();
}

void TraceWriter::onNote(double start, int frequency, int units, SoundMode) {
  beginLine(start, "note");
  appendWhole(pending_, frequency);
  pending_ += ",\"units\":";
  appendWhole(pending_, units);
  endLine();
}

void TraceWriter::onRest(double start, int units, SoundMode) {
  beginLine(start, "rest");
  appendWhole(pending_, units);
  endLine();
}

void TraceWriter::onKey(double time, const std::string& key) {
  beginLine(time, "key");
  pending_ += jsonString(nameOfKey(key));
  endLine();
}

void TraceWriter::writeEnd(double time, const std::string& stateJson) {
  beginLine(time, "end");
  pending_ += stateJson;
  endLine();
  writeOut();
}

}  // namespace zeva
