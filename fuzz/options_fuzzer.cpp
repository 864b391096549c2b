// Command lines of any bytes, one argument per zero-separated piece: parsed or refused
// with one printable error line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"
#include "fuzz/fuzz_checks.h"
#include "scenes/scene_count.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeva;
  // The length is passed along, so zero bytes inside the input survive to be used as separators.
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  std::size_t start = 0;
  // The bytes a, 0, 0, b give the arguments "a", "" and "b".
  for (std::size_t zero; (zero = input.find('\0', start)) != std::string::npos; start = zero + 1) {
    arguments.push_back(input.substr(start, zero - start));
  }
  // The last piece is added even when empty, so an empty input is parsed as one empty argument.
  arguments.push_back(input.substr(start));
  // Only OptionError counts as a refusal; an exception of another type leaves this function as a
  // finding.
  try {
    const Options options = parseOptions(arguments);
    if (options.scene)
      zeva::fuzz::require(*options.scene >= 1 && *options.scene <= kSceneCount, "a scene number");
    if (options.clockSeconds) {
      zeva::fuzz::require(*options.clockSeconds >= 0 && *options.clockSeconds < 86400,
                          "a time of day");
    }
  } catch (const OptionError& error) {
    zeva::fuzz::requirePrintableErrorLine(error.what());
  }
  return 0;
}
