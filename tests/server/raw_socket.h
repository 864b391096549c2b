#pragma once

// A client below HTTP and WebSocket, over loopback: it can hang halfway through anything.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/server/loopback.h"

namespace zeva::relay {

class RawSocket {
 public:
  // `from` is the loopback address it connects from (127.0.0.1 when 0).
  RawSocket(const std::string& port, int receiveBuffer = 0, std::uint32_t from = 0) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) {
      setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    if (from != 0) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      source.sin_addr.s_addr = htonl(from);
      ::bind(socket_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    }
    timeval wait{10, 0};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const sockaddr_in address = loopbackAddress(port);
    connected_ =
        ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawSocket() { ::close(socket_); }
  bool connected() const { return connected_; }
  int descriptor() const { return socket_; }
  void write(std::string_view bytes) { ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // The WebSocket upgrade, and its answer's head.
  std::string upgrade(std::string_view code, std::string_view moreHeaders = {}) {
    write("GET /" + std::string(code) +
          " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
          std::string(moreHeaders) + "\r\n");
    std::string head;
    char character = 0;
    while (!head.ends_with("\r\n\r\n") && ::recv(socket_, &character, 1, 0) == 1) head += character;
    return head;
  }
  // A client's text frame, masked with zeros; `claimed` may promise more than is sent.
  void frame(std::string_view payload, std::size_t claimed = 0) {
    std::string bytes = "\x81";
    bytes += static_cast<char>(0x80 | (claimed ? claimed : payload.size()));
    bytes += std::string(4, '\0');
    write(bytes + std::string(payload));
  }
  // The payload of the relay's next frame (a short one), or nothing.
  std::string readFrame() {
    unsigned char head[2] = {};
    if (::recv(socket_, head, 2, MSG_WAITALL) != 2 || (head[1] & 0x7f) >= 126) return "";
    std::string payload(head[1] & 0x7f, '\0');
    if (!payload.empty() && ::recv(socket_, payload.data(), payload.size(), MSG_WAITALL) !=
                                static_cast<ssize_t>(payload.size())) {
      return "";
    }
    return payload;
  }
  // Everything the relay sends until it closes the connection or `within` passes.
  std::string readUntilClosed(std::chrono::milliseconds within = std::chrono::seconds(10)) {
    std::string bytes;
    char buffer[65536];
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{socket_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      const auto got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0) {
        closed_ = true;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  // Whether the last readUntilClosed ended with the relay's close.
  bool closed() const { return closed_; }
  // Reads until the relay closes the connection (or ten seconds pass): true when it did.
  bool closedByPeer() {
    char buffer[4096];
    for (;;) {
      const auto got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got == 0) return true;
      if (got < 0) return errno == ECONNRESET;
    }
  }

 private:
  int socket_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

}  // namespace zeva::relay
