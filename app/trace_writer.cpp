#include "app/trace_writer.h"

#include <charconv>
#include <cmath>

#include "platform/headless/script.h"

namespace zeva {

std::string jsonTime(double units) {
  if (!std::isfinite(units)) return "0";
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, units);
  return std::string(text, result.ptr);
}

TraceWriter::TraceWriter(const std::string& path) : path_(path), out_(path, std::ios::binary) {
  if (!out_) throw OutputError("cannot write the trace " + path);
}

void TraceWriter::writeLine(const std::string& line) {
  out_ << line << '\n';
  if (!out_) throw OutputError("cannot write the trace " + path_);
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
  // Key names are UTF-8, typed characters included.
  writeLine("{\"t\":" + jsonTime(time) + ",\"key\":" + jsonString(nameOfKey(key)) + "}");
}

void TraceWriter::writeEnd(double time, const std::string& stateJson) {
  writeLine("{\"t\":" + jsonTime(time) + ",\"end\":" + stateJson + "}");
  out_.flush();
  if (!out_) throw OutputError("cannot write the trace " + path_);
}

}  // namespace zeva
