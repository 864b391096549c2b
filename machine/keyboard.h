#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "machine/key_buffer.h"

namespace zeva {

class Backend;
class Screen;

// The keyboard: the key buffer, read without waiting.
class Keyboard {
 public:
  Keyboard(Backend& backend, Screen& screen);

  // Put a key into the buffer; lost when it is full.
  void press(const std::string& key) { buffer_.press(key); }
  std::size_t pending() const { return buffer_.pending(); }
  void clear() { buffer_.clear(); }

  // The oldest pending key, or "" at once when none is pending. Reading again and
  // again with nothing drawn in between is how the game waits for a key.
  std::string readKey();
  // The same, for the reads inside an animation that runs on by itself (the
  // helicopter's flight): these never count as waiting for a key, however little the
  // animation draws between them.
  std::string pollKey();
  // A typed line, echoed at the text cursor in the foreground colour; Backspace
  // removes the last character, Enter ends it. At most kMaxLine characters, never past
  // column 80. Leaves the cursor at column 1 of the next row.
  std::string readLine();
  static constexpr std::size_t kMaxLine = 25;

  // Called with (time in units, key string) for every key readKey or readLine returns.
  void setKeyObserver(std::function<void(double, const std::string&)> observer) {
    observer_ = std::move(observer);
  }
  // Asked at every read: the soldier whose key the game wants, 1 or 2, or none for
  // anyone's (PollState::soldierAsked). The game above the machine knows it.
  void setSoldierAsked(std::function<std::optional<int>()> soldierAsked) {
    soldierAsked_ = std::move(soldierAsked);
  }

 private:
  // A read that may count as waiting for a key, or one inside an animation that never does.
  enum class Read { MayWait, Polls };
  std::string take(Read read);

  Backend& backend_;
  Screen& screen_;
  KeyBuffer buffer_;
  bool lastReadEmpty_ = false;
  std::uint64_t revisionAtLastRead_ = 0;
  std::function<void(double, const std::string&)> observer_;
  std::function<std::optional<int>()> soldierAsked_;
};

}  // namespace zeva
