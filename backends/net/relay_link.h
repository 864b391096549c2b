#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace zeva {

// The relay cannot be reached, or refused; the message is one line. A refusal carries the
// relay's reason.
class NetworkError : public std::runtime_error {
 public:
  explicit NetworkError(const std::string& message,
                        std::optional<net::Refusal> refusal = std::nullopt)
      : std::runtime_error(message), refusal_(refusal) {}
  std::optional<net::Refusal> refusal() const { return refusal_; }

 private:
  std::optional<net::Refusal> refusal_;
};

// One side's connection to a relay's room, once the relay has answered its hello: lines
// in and out, nothing more. The native program speaks WebSocket through it; tests give
// it lines by hand.
class RelayLink {
 public:
  virtual ~RelayLink() = default;
  // Lines without their newlines, as one message.
  virtual void send(const std::vector<std::string>& lines) = 0;
  // The next line, waiting at most `wait`; nothing when none came, or the link is over
  // and every line was taken.
  virtual std::optional<std::string> nextLine(std::chrono::milliseconds wait) = 0;
  // The link is over and every line was taken.
  virtual bool ended() = 0;
  // Why it ended, as one line.
  virtual std::string endReason() = 0;
  // Called on the receiving side's own thread whenever a line comes or the link ends
  // (nothing: no longer); a link without a thread of its own calls nothing.
  virtual void onArrival(std::function<void()> arrived) { static_cast<void>(arrived); }
};

}  // namespace zeva
