#pragma once

// zeva-server's network side: one thread, Boost.Beast over Asio. HTTP requests get the
// site folder's files; a WebSocket upgrade at /CODE becomes a connection to room CODE in
// the socket-free Rooms.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/limits.h"
#include "server/directory.h"

namespace zeva::relay {

struct ServerSettings {
  boost::asio::ip::tcp::endpoint listen{boost::asio::ip::make_address("127.0.0.1"), 7312};
  std::filesystem::path site;  // empty: no files are served
  // Pages of these origins may open WebSockets here, besides the relay's own origin.
  std::vector<std::string> allowedOrigins;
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
