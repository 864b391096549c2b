#pragma once

// zeva-server's network side: one thread, Boost.Beast over Asio. An HTTP session answers
// with the site folder's files and the metrics; a WebSocket upgrade at /CODE hands its
// stream to a WebSocket session, a connection to room CODE in the socket-free Rooms.
// Every connection opened, refused and closed is logged on standard error.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/limits.h"
#include "server/directory.h"

namespace zeva::relay {

// Log lines on standard error, each with the journal's priority prefix.
enum class LogLevel { kError = 3, kWarning = 4, kNotice = 5, kInfo = 6, kDebug = 7 };
void writeLog(LogLevel level, std::string_view line);
// Lines above `most` are left out (a relay inside the game keeps the player's terminal
// for the game's own lines).
void setLogLevel(LogLevel most);

struct ServerSettings {
  boost::asio::ip::tcp::endpoint listen{boost::asio::ip::make_address("127.0.0.1"), 7312};
  std::filesystem::path site;  // empty: no files are served
  // The origins the relay's own page is served from (https://zeva.example). None given:
  // its listening address and localhost, at its port.
  std::vector<std::string> publicOrigins;
  // Pages of these origins may open WebSockets here too.
  std::vector<std::string> allowedOrigins;
  // Clients that may read GET /metrics. None given: loopback addresses only.
  std::vector<boost::asio::ip::address> metricsReaders;
  // Balancers in front: a connection from one of these counts as coming from the last
  // address of its X-Forwarded-For header.
  std::vector<boost::asio::ip::address> trustedProxies;
  net::Limits limits;
  // Where public rooms wait for strangers; empty: in this relay's memory.
  std::shared_ptr<Directory> directory;
};

class RelayServer {
 public:
  // Listens at once; throws boost::system::system_error when it cannot.
  RelayServer(boost::asio::io_context& context, ServerSettings settings);
  ~RelayServer();
  boost::asio::ip::tcp::endpoint endpoint() const;
  // Stops listening and closes every connection, saying that the relay is going away.
  void stop();
  // Sockets still open, HTTP ones too.
  std::size_t openSockets() const;

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace zeva::relay
