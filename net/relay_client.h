#pragma once

// A WebSocket connection to a relay's room, for native programs: it connects, says its
// hello, and then receives lines on a thread of its own while the caller polls for them
// and sends its own. Every failure is one line of text, never an exception from the
// network thread.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/protocol.h"

namespace zeva::net {

class RelayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ClientSettings {
  std::chrono::milliseconds connectTimeout{5000};
  // The relay's messages are at most kLargestRelayMessage; a little room above it.
  std::size_t largestMessage = 1u << 20;
  // Sent as the upgrade's Origin header when not empty (as a page would).
  std::string origin;
  // For wss://: the certificate authorities (PEM) that vouch for the relay's certificate;
  // empty trusts the system's. The certificate must name the address's host either way.
  std::string caFile;
};

class RelayClient {
 public:
  // Connects to the address's room (ws:// or wss://) and sends `hello`; throws RelayError
  // with one line.
  RelayClient(const RelayAddress& address, std::string_view hello, ClientSettings settings = {});
  ~RelayClient();
  RelayClient(const RelayClient&) = delete;
  RelayClient& operator=(const RelayClient&) = delete;

  // Sends lines (without their newlines) as one message.
  void send(const std::vector<std::string>& lines);
  void send(std::string_view line) { send(std::vector<std::string>{std::string(line)}); }
  // The next line received, waiting at most `wait` for it; nothing when none came in that
  // time or the connection has ended and every line was taken.
  std::optional<std::string> nextLine(std::chrono::milliseconds wait);
  // Called on the network thread whenever a line comes or the connection ends; nothing:
  // no longer. It must not set the hook again from there.
  void onArrival(std::function<void()> arrived);
  // The connection has ended and every line has been taken.
  bool ended();
  // Why the connection ended, as one line ("the relay closed the connection: host left").
  std::string endReason();
  // Closes with a close frame, waiting a little for the relay's answer.
  void close();
  // Drops the connection at once, as a killed program would.
  void abort();

  // The network side, defined with the client.
  struct Connection;

 private:
  std::shared_ptr<Connection> connection_;
  std::thread thread_;
};

}  // namespace zeva::net
