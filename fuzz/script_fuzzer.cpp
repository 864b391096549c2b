// Key scripts of any bytes: refused with an error naming the line, or held compactly
// and played through the whole game on the headless back end.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "backends/headless/script.h"

namespace {
// Enough for a few sorties; more keys only make an input slow, not new.
constexpr std::size_t kMostPresses = 3000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeva;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Script script;
  try {
    script = parseScript(in, "fuzz.keys");
  } catch (const ScriptError& error) {
    const std::string message = error.what();
    zeva::fuzz::require(message.starts_with("fuzz.keys:"), "a script error names the file");
    zeva::fuzz::requirePrintableErrorLine(message);
    return 0;
  }
  // A wait of a fraction, its only outgrowth, takes 9 bytes where its line has 8.
  zeva::fuzz::require(script.bytesHeld() <= size + size / 8 + 16,
                      "a script takes no more room than its text");
  std::size_t presses = 0;
  for (const auto command : script) presses += command.presses();
  if (presses > kMostPresses) return 0;
  // No screenshot or state writer: a fuzzed `shot` line writes no file.
  HeadlessBackend backend(std::move(script));
  zeva::fuzz::playGame(backend);
  return 0;
}
