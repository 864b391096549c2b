// Recordings of any bytes: refused with an error naming the file and line, or replayed
// through the whole game at full speed, where a run that goes otherwise than the
// recording is refused the same way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "backends/replay/replay_backend.h"
#include "fuzz/fuzz_checks.h"
#include "scenes/scene_count.h"

namespace {
// Enough for a few sorties; longer recordings only make an input slow, not new. A
// recording may also ask for billions of idle key reads before its next key, which the
// game faithfully waits through: as slow, and no newer.
constexpr std::size_t kMostEvents = 4000;
constexpr std::uint64_t kMostSteps = 100000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeva;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto requireNamedError = [](const ReplayError& error) {
    const std::string message = error.what();
    zeva::fuzz::require(message.starts_with("fuzz.rec:"), "a replay error names the file");
    zeva::fuzz::requirePrintableErrorLine(message);
  };
  Recording recording;
  try {
    recording = parseRecording(text, "fuzz.rec", kSceneCount);
  } catch (const ReplayError& error) {
    requireNamedError(error);
    return 0;
  }
  if (recording.events.size() > kMostEvents) return 0;
  if (!recording.events.empty() && recording.events.back().step > kMostSteps) return 0;
  try {
    // The first step is taken at once: a recording may already differ there.
    ReplayBackend backend(std::move(recording), "fuzz.rec");
    Machine machine(backend, 12 * 3600.0);
    auto game = std::make_unique<Game>(machine);
    runGame(*game);
    backend.checkEndedHere();
  } catch (const ReplayError& error) {
    requireNamedError(error);
  } catch (const ProgramEnd&) {
  }
  return 0;
}
