/*
 * Stores a growing run of bytes in a list of blocks: append fills the last one or opens another,
 * and from finds the block for an offset by its start. Bytes already written are not changed, so
 * earlier views hold while the stream lives.
 */
#include "server/stream.h"

#include <algorithm>
#include <cstring>

#include "net/limits.h"

namespace zeva::relay {
namespace {
// Small rooms stay small: blocks start at 1 KiB and double up to the largest message
// the relay sends.
constexpr std::size_t kFirstBlockBytes = 1024;
}  // namespace

void Stream::append(std::string_view message) {
  if (message.empty()) return;
  // With 1000 of 1024 bytes used, a 100-byte message opens a block whose start is 1000; the 24
  // spare bytes have no offsets.
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < message.size()) {
    const std::size_t grown =
        blocks_.empty() ? kFirstBlockBytes
                        : std::min(blocks_.back().capacity * 2, net::kLargestRelayMessage);
    Block block;
    block.capacity = std::max(grown, message.size());
    block.bytes = std::make_unique<char[]>(block.capacity);
    block.start = size_;
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  std::memcpy(block.bytes.get() + block.used, message.data(), message.size());
  block.used += message.size();
  size_ += message.size();
}

std::string_view Stream::from(std::size_t offset) const {
  if (offset >= size_) return {};
  const auto after =
      std::upper_bound(blocks_.begin(), blocks_.end(), offset,
                       [](std::size_t wanted, const Block& block) { return wanted < block.start; });
  // The first block starts at 0, so `after` is never begin() here.
  const Block& block = *(after - 1);
  const std::size_t inside = offset - block.start;
  return std::string_view(block.bytes.get() + inside, block.used - inside);
}

}  // namespace zeva::relay
