#include "app/trace_writer.h"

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

TraceWriter::TraceWriter(const std::string& path, TraceDelivery delivery)
    : file_(path, "the trace", delivery) {}

// Lines are built in one reused text: a traced run writes hundreds of thousands of them.
void TraceWriter::beginLine(double time, std::string_view field) {
  line_ = "{\"t\":";
  appendTime(line_, time);
  line_ += ",\"";
  line_ += field;
  line_ += "\":";
}

void TraceWriter::endLine() {
  line_ += "}\n";
  file_.add(line_);
}

void TraceWriter::onTone(double start, int frequency, int units, SoundMode mode) {
  beginLine(start, "tone");
  appendWhole(line_, frequency);
  line_ += ",\"units\":";
  appendWhole(line_, units);
  line_ += mode == SoundMode::Foreground ? ",\"mode\":\"fg\"" : ",\"mode\":\"bg\"";
  endLine();
}

void TraceWriter::onNote(double start, int frequency, int units, SoundMode) {
  beginLine(start, "note");
  appendWhole(line_, frequency);
  line_ += ",\"units\":";
  appendWhole(line_, units);
  endLine();
}

void TraceWriter::onRest(double start, int units, SoundMode) {
  beginLine(start, "rest");
  appendWhole(line_, units);
  endLine();
}

void TraceWriter::onKey(double time, const std::string& key) {
  beginLine(time, "key");
  line_ += jsonString(nameOfKey(key));
  endLine();
}

void TraceWriter::writeEnd(double time, const std::string& stateJson) {
  beginLine(time, "end");
  line_ += stateJson;
  endLine();
  file_.flush();
}

}  // namespace zeva
