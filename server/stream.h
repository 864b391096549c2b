#pragma once

// A room's stream: the host's messages, kept in blocks that never move, so that every
// reader sends straight from them and a late joiner gets everything so far.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace zeva::relay {

class Stream {
 public:
  // Appends whole lines; a message is never longer than the largest block.
  void append(std::string_view message);
  std::size_t size() const { return size_; }
  // The bytes from `offset` to the end of the block that holds it: whole lines, since a
  // message is never split between blocks.
  std::string_view from(std::size_t offset) const;

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t used = 0;
    std::size_t start = 0;  // the stream offset of its first byte
  };
  std::vector<Block> blocks_;
  std::size_t size_ = 0;
};

}  // namespace zeva::relay
