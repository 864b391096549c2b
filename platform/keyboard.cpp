/*
 * Queues pending keys oldest first; readKey lets the back end deliver before it looks, so a key
 * pressed during the poll can be returned by that same read.
 */
#include "platform/keyboard.h"

#include "platform/backend.h"
#include "platform/screen.h"
// STUB: to be written.
namespace zeva {
Keyboard::Keyboard(Backend& backend, Screen& screen) : backend_(backend), screen_(screen) {}
void Keyboard::press(const std::string& key) {
  if (buffer_.size() < kBufferSize) buffer_.push_back(key);
}
std::string Keyboard::take() { return {}; }
std::string Keyboard::readKey() {
  backend_.pollKeys(*this, false);
  if (buffer_.empty()) return {};
  std::string key = buffer_.front();
  buffer_.pop_front();
  return key;
}
std::string Keyboard::readLine() { return {}; }
}  // namespace zeva
