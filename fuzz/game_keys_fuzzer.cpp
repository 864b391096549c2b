// Whole games from any keys: each input byte is one key pressed when the game waits.
// Printable bytes are themselves, a line feed is Enter, and a few low bytes are the
// keys that have no character (the arrows, Insert, Delete, Esc, Backspace).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "machine/keyboard.h"

namespace {

// Enough for several sorties, battles and restarts.
constexpr std::size_t kMostKeys = 4000;

std::string keyOfByte(unsigned char byte) {
  using namespace zeva::keys;
  switch (byte) {
    case '\n':
      return std::string(1, kEnter);
    case 0x01:
      return extended(kUp);
    case 0x02:
      return extended(kDown);
    case 0x03:
      return extended(kLeft);
    case 0x04:
      return extended(kRight);
    case 0x05:
      return extended(kInsert);
    case 0x06:
      return extended(kDelete);
    case 0x07:
      return extended(kF1 + (byte % 10));
    default:
      return std::string(1, static_cast<char>(byte));  // Esc is 0x1B, Backspace 0x08
  }
}

// Presses the next key of the input at each wait; at the end of the input the run ends.
class KeyFeed : public zeva::HeadlessBackend {
 public:
  KeyFeed(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  void pollKeys(zeva::KeyBuffer& keys, zeva::PollState state) override {
    if (!state.waiting) return;
    if (next_ == size_) throw zeva::ProgramEnd(0);
    keys.press(keyOfByte(data_[next_++]));
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMostKeys) return 0;
  KeyFeed backend(data, size);
  zeva::fuzz::playGame(backend);
  return 0;
}
