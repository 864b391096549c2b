// zeva-server's command line, read without starting a relay.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "server/options.h"

namespace zeva::relay {
namespace {

// Each option as two arguments and as one with an equals sign reads the same.
TEST(ServerOptions, AValueFollowsItsOptionOrItsEqualsSign) {
  // One option a case, written both ways; a joined case is a single argument, which also names the
  // case when a check fails.
  const struct {
    std::vector<std::string> spaced, joined;
  } cases[] = {
      {{"--listen", "[::1]:0"}, {"--listen=[::1]:0"}},
      {{"--allow-origin", "https://a.example"}, {"--allow-origin=https://a.example"}},
      {{"--trusted-proxy", "127.0.0.1"}, {"--trusted-proxy=127.0.0.1"}},
      {{"--directory", "redis://127.0.0.1:6379"}, {"--directory=redis://127.0.0.1:6379"}},
      {{"--max-line-bytes", "100"}, {"--max-line-bytes=100"}},
      {{"--hello-seconds", "2.5"}, {"--hello-seconds=2.5"}},
  };
  // This shows only that the two forms agree, not that either is right; the values themselves are
  // checked further down. All six settings are compared in each case, so a form that also changed
  // a setting it does not name would be noticed.
  for (const auto& c : cases) {
    const ServerOptions spaced = readServerOptions(c.spaced);
    const ServerOptions joined = readServerOptions(c.joined);
    EXPECT_EQ(joined.settings.listen, spaced.settings.listen) << c.joined[0];
    EXPECT_EQ(joined.settings.allowedOrigins, spaced.settings.allowedOrigins) << c.joined[0];
    EXPECT_EQ(joined.settings.trustedProxies, spaced.settings.trustedProxies) << c.joined[0];
    EXPECT_EQ(joined.directory, spaced.directory) << c.joined[0];
    EXPECT_EQ(joined.settings.limits.longestLine, spaced.settings.limits.longestLine);
    EXPECT_EQ(joined.settings.limits.helloSeconds, spaced.settings.limits.helloSeconds);
  }
  // Both forms in one command line, with an option that takes no value at the end:
  // "--hello-seconds" must take 2.5 and leave "--version" to be read as an option.
  const ServerOptions options = readServerOptions(
      {"--listen=[::1]:7400", "--max-line-bytes=100", "--hello-seconds", "2.5", "--version"});
  // The brackets keep the address's own colons apart from the one before the port, and are not
  // part of the address.
  EXPECT_EQ(options.settings.listen.address().to_string(), "::1");
  EXPECT_EQ(options.settings.listen.port(), 7400);
  EXPECT_EQ(options.settings.limits.longestLine, 100u);
  EXPECT_EQ(options.settings.limits.helloSeconds, 2.5);
  EXPECT_TRUE(options.version);
  // An equals sign inside the value is the value's.
  EXPECT_EQ(readServerOptions({"--directory=redis://h:1/?a=b"}).directory, "redis://h:1/?a=b");
}

TEST(ServerOptions, ARefusalIsOneLineNamingWhatIsWrong) {
  // The expected texts quote the faulty part alone: the option without its value, the port without
  // its address. In the last case 4096 is a good number by itself, but not below the message
  // limit, which is left at its default.
  const struct {
    std::vector<std::string> arguments;
    std::string said;
  } cases[] = {
      {{"listen"}, "unknown argument 'listen' (see --help)"},
      {{"--listen"}, "--listen needs a value"},
      {{"--frobnicate", "1"}, "unknown option '--frobnicate' (see --help)"},
      {{"--frobnicate=1"}, "unknown option '--frobnicate' (see --help)"},
      {{"--listen=127.0.0.1"}, "--listen takes ADDRESS:PORT, not '127.0.0.1'"},
      {{"--listen=127.0.0.1:65536"}, "--listen: the port is a number from 0 to 65535, not '65536'"},
      {{"--listen=127.0.0.1:+1"}, "--listen: the port is a number from 0 to 65535, not '+1'"},
      {{"--metrics-from="}, "--metrics-from: '' is not an IP address"},
      {{"--max-watchers=0"}, "--max-watchers takes a whole number above 0, not '0'"},
      {{"--max-watchers", "3 "}, "--max-watchers takes a whole number above 0, not '3 '"},
      {{"--idle-seconds=inf"}, "--idle-seconds takes a number above 0, not 'inf'"},
      {{"--version=2"}, "--version takes no value"},
      {{"--max-line-bytes=4096"}, "--max-line-bytes must be below --max-message-bytes"},
  };
  for (const auto& c : cases) {
    try {
      readServerOptions(c.arguments);
      // Reached only when nothing was thrown. It records the failure without ending the test, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted " << c.arguments[0];
    } catch (const std::invalid_argument& error) {
      // The whole text is compared, so an added prefix or a second line would fail too.
      EXPECT_EQ(std::string(error.what()), c.said);
    }
  }
}

}  // namespace
}  // namespace zeva::relay
