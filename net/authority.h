#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zeva::net {

// The host and port of an address's authority.
struct Authority {
  std::string host;         // an IPv6 address without its brackets
  std::optional<int> port;  // none when no number follows the host
};

// Reads "HOST", "HOST:PORT", "[V6]" or "[V6]:PORT", or throws std::invalid_argument with
// the reason alone ("the port is a number from 1 to 65535"), for the caller to say
// which address it was.
Authority readAuthority(std::string_view text);

}  // namespace zeva::net
