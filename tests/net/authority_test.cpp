/*
 * Feeds readAuthority tables of host and port texts. What it takes must come back as a bare host
 * with an optional port, and what it refuses must raise std::invalid_argument with a set reason.
 */
#include "net/authority.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zeva::net {
namespace {

TEST(Authority, ReadsHostAndPortOfEitherStack) {
  struct Case {
    std::string_view text;
    std::string host;
    std::optional<int> port;
  };
  // Brackets are taken off the host, a zone such as %eth0 stays in it, and a colon with nothing
  // after it means no port.
  const Case cases[] = {
      {"127.0.0.1:7312", "127.0.0.1", 7312},
      {"relay.example", "relay.example", std::nullopt},
      {"relay.example:", "relay.example", std::nullopt},
      {"[::1]:65535", "::1", 65535},
      {"[::1]", "::1", std::nullopt},
      {"[::1]:", "::1", std::nullopt},
      {"[fe80::1%eth0]:1", "fe80::1%eth0", 1},
  };
  for (const auto& test : cases) {
    const Authority authority = readAuthority(test.text);
    EXPECT_EQ(authority.host, test.host) << test.text;
    EXPECT_EQ(authority.port, test.port) << test.text;
  }
}

TEST(Authority, RefusesWithTheReasonAlone) {
  struct Case {
    std::string_view text;
    std::string reason;
  };
  // Port 0 is refused, and so are signs and trailing letters, which looser number parsing would
  // let through.
  const Case cases[] = {
      {"", "it names a host"},
      {":80", "it names a host"},
      {"[]:80", "it names a host"},
      {"[::1", "an IPv6 address ends with ]"},
      {"[::1]80", "a port follows the address after ':'"},
      {"a b:1", "bad host name"},
      {"user@host", "bad host name"},
      {"h\x7f", "bad host name"},
      {"host:0", "the port is a number from 1 to 65535"},
      {"host:65536", "the port is a number from 1 to 65535"},
      {"host:-1", "the port is a number from 1 to 65535"},
      {"host:+1", "the port is a number from 1 to 65535"},
      {"host:8x", "the port is a number from 1 to 65535"},
  };
  for (const auto& test : cases) {
    try {
      readAuthority(test.text);
      ADD_FAILURE() << "'" << test.text << "' was taken";
    } catch (const std::invalid_argument& error) {
      // The reason leaves out the text that was read, so a caller can put its own words in front.
      EXPECT_EQ(error.what(), test.reason) << test.text;
    }
  }
}

}  // namespace
}  // namespace zeva::net
