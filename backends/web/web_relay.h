#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "backends/net/relay_link.h"

namespace zeva {

// The page's link to a relay's room, through the browser's WebSocket (bridge.js). Its
// waits give the browser its turn through Asyncify, so that the lines keep coming in.
class WebRelayLink : public RelayLink {
 public:
  // Opens a WebSocket to `url` (ws://HOST:PORT/CODE) and sends `hello` once it is open.
  WebRelayLink(const std::string& url, const std::string& hello);
  ~WebRelayLink() override;
  WebRelayLink(const WebRelayLink&) = delete;
  WebRelayLink& operator=(const WebRelayLink&) = delete;

  void send(const std::vector<std::string>& lines) override;
  std::optional<std::string> nextLine(std::chrono::milliseconds wait) override;
  bool ended() override;
  std::string endReason() override;

 private:
  std::optional<std::string> take();

  int id_;
};

}  // namespace zeva
