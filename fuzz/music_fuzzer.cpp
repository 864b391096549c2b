// Music strings of any bytes, with the string that X plays after the first zero byte:
// refused with IllegalFunctionCall or played on the virtual clock, never more.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "machine/speaker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeva;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::string_view commands = input.substr(0, zero);
  const std::string_view referenced =
      zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
  HeadlessBackend backend;
  Speaker speaker(backend);
  SoundLog log;
  speaker.setObserver(&log);
  try {
    speaker.playMusic(commands, referenced);
    // The state left behind (tempo, octave, mode) carries into the next string.
    speaker.playMusic(referenced, commands);
  } catch (const IllegalFunctionCall&) {
  }
  for (const auto& entry : log.entries) {
    zeva::fuzz::require(std::isfinite(entry.start), "a sound starts at a finite time");
    zeva::fuzz::require(entry.units >= 0, "a sound lasts no negative time");
    zeva::fuzz::require(
        entry.kind == SoundLog::Kind::Rest || (entry.frequency >= 37 && entry.frequency <= 32767),
        "a note sounds within what the generator can make");
  }
  return 0;
}
