#include "server/options.h"

#include <boost/asio/ip/address.hpp>
#include <filesystem>
#include <stdexcept>

#include "net/limits.h"
#include "net/protocol.h"
#include "text/number_from_text.h"
#include "text/option_reader.h"

namespace zeva::relay {
namespace {

[[noreturn]] void fail(const std::string& why) { throw std::invalid_argument(why); }

boost::asio::ip::tcp::endpoint readListen(const std::string& text) {
  std::string host;
  std::string port;
  if (text.starts_with("[")) {
    const std::size_t close = text.find("]:");
    if (close == std::string::npos) fail("--listen takes ADDRESS:PORT, not '" + text + "'");
    host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos) fail("--listen takes ADDRESS:PORT, not '" + text + "'");
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address(host, error);
  if (error) fail("--listen: '" + host + "' is not an IP address");
  const std::optional<unsigned> number = numberFromText<unsigned>(port);
  if (!number || *number > 65535) {
    fail("--listen: the port is a number from 0 to 65535, not '" + port + "'");
  }
  return {address, static_cast<unsigned short>(*number)};
}

// A scheme and a host, perhaps a port: no path, no trailing slash.
bool isOrigin(std::string_view text) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (!text.starts_with(scheme)) continue;
    const std::string_view host = text.substr(scheme.size());
    return !host.empty() && host.find_first_of("/?# ") == std::string_view::npos;
  }
  return false;
}

}  // namespace

ServerOptions readServerOptions(const std::vector<std::string>& arguments) {
  ServerOptions options;
  auto& settings = options.settings;
  OptionReader reader(arguments);
  while (reader.next()) {
    const std::string name(reader.flag());
    if (name == "--help" || name == "-h" || name == "--version") {
      if (reader.hasAttachedValue()) fail(name + " takes no value");
      (name == "--version" ? options.version : options.help) = true;
      continue;
    }
    if (!name.starts_with("--")) fail("unknown argument '" + reader.argument() + "' (see --help)");
    const std::optional<std::string> taken = reader.takeValue();
    if (!taken) fail(name + " needs a value");
    const std::string& value = *taken;
    if (name == "--listen") {
      settings.listen = readListen(value);
    } else if (name == "--site") {
      if (!std::filesystem::is_directory(value)) fail("--site: '" + value + "' is not a folder");
      settings.site = value;
    } else if (name == "--allow-origin" || name == "--public-origin") {
      if (!isOrigin(value)) {
        fail(name + " takes an origin like https://example.org, not '" + value + "'");
      }
      (name == "--allow-origin" ? settings.allowedOrigins : settings.publicOrigins)
          .push_back(value);
    } else if (name == "--metrics-from") {
      boost::system::error_code error;
      const auto address = boost::asio::ip::make_address(value, error);
      if (error) fail("--metrics-from: '" + value + "' is not an IP address");
      settings.metricsReaders.push_back(address);
    } else if (name == "--directory") {
      options.directory = value;
    } else if (name == "--trusted-proxy") {
      boost::system::error_code error;
      const auto address = boost::asio::ip::make_address(value, error);
      if (error) fail("--trusted-proxy: '" + value + "' is not an IP address");
      settings.trustedProxies.push_back(address);
    } else {
      const auto& table = net::limitOptions();
      const auto option = std::find_if(table.begin(), table.end(), [&](const auto& entry) {
        return name.substr(2) == entry.name;
      });
      if (option == table.end()) fail("unknown option '" + name + "' (see --help)");
      if (const auto why = net::setLimit(settings.limits, *option, value)) fail(*why);
    }
  }
  const auto& limits = settings.limits;
  if (limits.largestMessage > net::kLargestRelayMessage) {
    fail("--max-message-bytes is at most " + std::to_string(net::kLargestRelayMessage));
  }
  if (limits.longestLine >= limits.largestMessage) {
    fail("--max-line-bytes must be below --max-message-bytes");
  }
  return options;
}

std::string serverUsage() {
  std::string text =
      "usage: zeva-server [--listen ADDRESS:PORT] [--site FOLDER] [--public-origin ORIGIN]... "
      "[--allow-origin ORIGIN]... [--trusted-proxy ADDRESS]... [--metrics-from ADDRESS]... "
      "[--directory redis://HOST:PORT] [LIMITS]\n"
      "       zeva-server --help | --version\n"
      "Relays ZEVA's network games (ws://ADDRESS:PORT/CODE) and serves the page's files.\n"
      "Logs each connection, room, start and stop on standard error; SIGTERM and SIGINT stop\n"
      "it, SIGHUP is ignored.\n"
      "  --listen ADDRESS:PORT    where to listen (127.0.0.1:7312; [::1]:7312 for IPv6, [::]:7312\n"
      "                           for every address of both; port 0 picks one)\n"
      "  --site FOLDER            the page's files, served over HTTP (a FILE.gz beside a file "
      "is sent\n"
      "                           to browsers that take gzip)\n"
      "  --public-origin ORIGIN   the origin the relay's page is served from, such as\n"
      "                           https://zeva.example (repeatable; default: the listening\n"
      "                           address and localhost, at its port)\n"
      "  --allow-origin ORIGIN    pages of ORIGIN may open WebSockets here too (repeatable)\n"
      "  --trusted-proxy ADDRESS  a balancer whose X-Forwarded-For names the client, by the "
      "last\n"
      "                           address it appends (repeatable; needed behind a balancer)\n"
      "  --metrics-from ADDRESS   a client that may read GET /metrics (repeatable; default:\n"
      "                           loopback addresses only)\n"
      "  --directory redis://HOST:PORT\n"
      "                           public rooms shared with other relays in Redis (default:\n"
      "                           in this relay's memory)\n"
      "  --version                print the version and leave\n"
      "Limits (default in brackets):\n";
  const net::Limits defaults;
  for (const auto& option : net::limitOptions()) {
    std::string line = "  --" + std::string(option.name) + " N";
    line.resize(std::max<std::size_t>(line.size() + 1, 33), ' ');
    text += line + std::string(option.meaning) + " [" + net::limitValue(defaults, option) + "]\n";
  }
  return text;
}

}  // namespace zeva::relay
