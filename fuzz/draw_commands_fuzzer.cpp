// Drawing strings of any bytes: refused with IllegalFunctionCall or drawn, never more.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "machine/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeva;
  // A fresh screen each time (copied, which is cheaper than building one): the pen and
  // colour of one input do not leak into the next.
  static const auto fresh = [] {
    auto opened = std::make_unique<Screen>();
    opened->openScreen();
    return opened;
  }();
  static auto screen = std::make_unique<Screen>();
  *screen = *fresh;
  try {
    screen->drawCommands(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const IllegalFunctionCall&) {
  }
  return 0;
}
