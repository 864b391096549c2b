/*
 * Walks the arguments with two indexes: at_ stands on the current option, and next_ moves on past
 * its value once takeValue has taken one.
 */
#include "text/option_reader.h"

namespace zeva {

bool OptionReader::next() {
  at_ = next_;
  next_ = at_ + 1;
  return at_ < arguments_.size();
}

bool OptionReader::valueFollows() const {
  // Stricter than takeValue, which takes even an argument starting with "--".
  return hasAttachedValue() || (next_ < arguments_.size() && !arguments_[next_].starts_with("--"));
}

std::optional<std::string> OptionReader::takeValue() {
  if (hasAttachedValue()) return argument().substr(equals() + 1);
  if (next_ >= arguments_.size()) return std::nullopt;
  return arguments_[next_++];
}

}  // namespace zeva
