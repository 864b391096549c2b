#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace zeva {

class Backend;
class Screen;

// Key strings: one character, or character 0 followed by the scan code.
namespace keys {
inline constexpr char kEnter = 13;
inline constexpr char kEscape = 27;
inline constexpr char kBackspace = 8;
inline constexpr char kTab = 9;
inline constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
inline constexpr int kInsert = 82, kDelete = 83, kHome = 71, kEnd = 79;
inline constexpr int kPageUp = 73, kPageDown = 81, kF1 = 59;  // F1..F10 are 59..68
inline std::string extended(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }
// The last character of a key string, as every key test of the game looks at it;
// 0 for an empty string.
inline char lastChar(const std::string& key) { return key.empty() ? '\0' : key.back(); }
}  // namespace keys

// The keyboard: a type-ahead buffer of 15 keys like a PC's, read without waiting.
class Keyboard {
 public:
  static constexpr std::size_t kBufferSize = 15;

  Keyboard(Backend& backend, Screen& screen);

  // Put a key into the buffer; dropped when 15 keys are already pending.
  void press(const std::string& key);
  std::size_t pending() const { return buffer_.size(); }
  // The pending key at `index`, 0 being the oldest (index < pending()).
  const std::string& pendingKey(std::size_t index) const { return buffer_[index]; }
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

 private:
  std::string take(bool mayWait);

  Backend& backend_;
  Screen& screen_;
  std::deque<std::string> buffer_;
  bool lastReadEmpty_ = false;
  std::uint64_t revisionAtLastRead_ = 0;
  std::function<void(double, const std::string&)> observer_;
};

}  // namespace zeva
