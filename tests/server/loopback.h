#pragma once

// Loopback sockets of the tests' own: a port for a server to take, a listener, a
// connection to a server's port.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace zeva::relay {

inline sockaddr_in loopbackAddress(const std::string& port = "0") {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// A socket listening on a port the system picks; -1 when it cannot listen.
struct LoopbackListener {
  int descriptor = -1;
  std::string port;
};
inline LoopbackListener listenOnLoopback(int backlog = 64) {
  LoopbackListener listener;
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopbackAddress();
  socklen_t size = sizeof address;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(socket, backlog) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(socket);
    return listener;
  }
  listener.descriptor = socket;
  listener.port = std::to_string(ntohs(address.sin_port));
  return listener;
}

// A port nobody listens on now; another program may take it before the caller does.
inline std::string freeLoopbackPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = loopbackAddress();
  socklen_t size = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(probe);
  return std::to_string(ntohs(address.sin_port));
}

// A socket connected to the port, or -1.
inline int connectToLoopback(const std::string& port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = loopbackAddress(port);
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    return socket;
  }
  ::close(socket);
  return -1;
}

inline bool listensOnLoopback(const std::string& port) {
  const int socket = connectToLoopback(port);
  if (socket >= 0) ::close(socket);
  return socket >= 0;
}

}  // namespace zeva::relay
