#include "machine/keyboard.h"

#include <algorithm>

#include "machine/backend.h"
#include "machine/screen.h"

namespace zeva {

namespace {
constexpr unsigned char kDelete = 127;

// A key readLine echoes: one character of code 32..255, Delete excepted.
bool isPrintable(const std::string& key) {
  if (key.size() != 1) return false;
  const auto code = static_cast<unsigned char>(key[0]);
  return code >= ' ' && code != kDelete;
}
}  // namespace

Keyboard::Keyboard(Backend& backend, Screen& screen) : backend_(backend), screen_(screen) {}

std::string Keyboard::take(Read read) {
  // Only a read that follows an empty read with nothing drawn between is a wait.
  const bool waiting =
      read == Read::MayWait && lastReadEmpty_ && screen_.revision() == revisionAtLastRead_;
  // Whether the game idles is the Machine's to tell: it sees the sounds.
  backend_.pollKeys(buffer_,
                    PollState{.waiting = waiting,
                              .soldierAsked = soldierAsked_ ? soldierAsked_() : std::nullopt});
  const bool found = !buffer_.empty();
  std::string key = buffer_.take();
  if (found && observer_) observer_(backend_.now(), key);
  lastReadEmpty_ = key.empty();
  revisionAtLastRead_ = screen_.revision();
  return key;
}

std::string Keyboard::readKey() { return take(Read::MayWait); }

std::string Keyboard::pollKey() { return take(Read::Polls); }

std::string Keyboard::readLine() {
  std::string text;
  const int room = std::max(0, Screen::kColumns - screen_.cursorColumn() + 1);
  const std::size_t longest = std::min(kMaxLine, static_cast<std::size_t>(room));
  for (;;) {
    const std::string key = take(Read::MayWait);
    if (key.empty()) continue;
    if (key.size() == 1 && key[0] == keys::kEnter) break;
    if (key.size() == 1 && key[0] == keys::kBackspace) {
      if (text.empty()) continue;
      text.pop_back();
      const int row = screen_.cursorRow();
      const int column = std::max(1, screen_.cursorColumn() - 1);
      screen_.locate(row, column);
      screen_.printText(" ", AfterText::StayOnRow);
      screen_.locate(row, column);
      continue;
    }
    if (!isPrintable(key) || text.size() >= longest) continue;
    text += key;
    screen_.printText(key, AfterText::StayOnRow);
  }
  // The game never reads a line on the last row; stay on it rather than fail.
  screen_.locate(std::min(screen_.cursorRow() + 1, Screen::kRows), 1);
  return text;
}

}  // namespace zeva
