#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "game/flow.h"
#include "machine/codepage.h"
#include "machine/errors.h"
#include "backends/headless/headless_backend.h"
#include "machine/machine.h"

// What every fuzz target shares: a broken promise is a finding, reported and aborted.
namespace zeva::fuzz {

inline void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

// An error from outside input reaches the terminal as one short line of valid UTF-8
// without control bytes.
inline void requirePrintableErrorLine(std::string_view message) {
  const std::string line = printableLine(message);
  // At most one more character past the limit: a broken 3-byte sequence is 12 bytes of
  // codes, and then "...".
  require(line.size() <= kLongestErrorLine + 15, "an error line is cut near its limit");
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t start = at;
    const auto codePoint = decodeUtf8(line, at);
    require(codePoint.has_value(), "an error line is valid UTF-8");
    require(*codePoint >= 0x20 && !(*codePoint >= 0x7F && *codePoint < 0xA0),
            "an error line carries no control characters");
    require(at > start, "the decoder moves on");
  }
}

// Plays the whole game headless until the back end runs out of keys or the game ends.
// The game never passes a bad argument to the platform, so IllegalFunctionCall (or
// anything else) escapes as a finding.
inline void playGame(HeadlessBackend& backend) {
  Machine machine(backend, 12 * 3600.0);
  auto game = std::make_unique<Game>(machine);
  try {
    runGame(*game);
  } catch (const ProgramEnd& end) {
    require(end.status() == 0, "a used-up script ends the run with status 0");
  }
}

}  // namespace zeva::fuzz
