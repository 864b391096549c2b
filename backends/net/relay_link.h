#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

// The relay cannot be reached, or refused; the message is one line.
class NetworkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

// How long a relay has to answer a hello.
inline constexpr std::chrono::milliseconds kHelloAnswerWait{10'000};

// The relay's answer to a hello, waited for at most `wait`: its words when it is
// `expected` ("room", "joined", "watching"), else NetworkError with the refusal.
std::vector<std::string> helloAnswer(RelayLink& link, std::string_view expected,
                                     std::chrono::milliseconds wait);

// A matcher's answer, waited for as a hello's: a stranger's room to join as soldier 2 (its
// code), or nothing when the matcher's own code became a public room; NetworkError as for
// a host.
std::optional<std::string> matchAnswer(RelayLink& link, std::chrono::milliseconds wait);

}  // namespace zeva
