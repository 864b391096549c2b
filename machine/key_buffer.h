#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace zeva {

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

// A type-ahead buffer of key strings like a PC's: 15 keys, the oldest first, and a key
// pressed into a full buffer is lost.
class KeyBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;

  // Returns false when the buffer was full and the key is lost.
  bool press(std::string key) {
    if (keys_.size() >= kCapacity) return false;
    keys_.push_back(std::move(key));
    return true;
  }
  std::size_t pending() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  // The pending key at `index`, 0 being the oldest (index < pending()).
  const std::string& at(std::size_t index) const { return keys_[index]; }
  // The oldest key, taken out of the buffer; "" when none is pending.
  std::string take() {
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }
  void clear() { keys_.clear(); }

 private:
  std::deque<std::string> keys_;
};

}  // namespace zeva
