/*
 * Splits an address's authority into its host and optional port, taking the brackets off an IPv6
 * address and throwing at the first part that does not fit.
 */
#include "net/authority.h"

#include <stdexcept>

#include "text/number_from_text.h"

namespace zeva::net {

Authority readAuthority(std::string_view text) {
  const auto fail = [](const char* why) { throw std::invalid_argument(why); };
  Authority authority;
  std::string_view port;
  if (text.starts_with("[")) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) fail("an IPv6 address ends with ]");
    authority.host = text.substr(1, close - 1);
    text.remove_prefix(close + 1);
    if (!text.empty()) {
      if (text[0] != ':') fail("a port follows the address after ':'");
      port = text.substr(1);
    }
  } else {
    // The first colon ends the host, so a bare ::1 leaves an empty host and is refused; an IPv6
    // address needs its brackets here.
    const std::size_t colon = text.find(':');
    authority.host = text.substr(0, colon);
    if (colon != std::string_view::npos) port = text.substr(colon + 1);
  }
  if (authority.host.empty()) fail("it names a host");
  for (const char character : authority.host) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte <= ' ' || byte >= 127 || character == '/' || character == '@') fail("bad host name");
  }
  // A colon with nothing after it passes as if no port were given.
  if (!port.empty()) {
    const std::optional<int> number = numberFromText<int>(port);
    if (!number || *number < 1 || *number > 65535) fail("the port is a number from 1 to 65535");
    authority.port = *number;
  }
  return authority;
}

}  // namespace zeva::net
