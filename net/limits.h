#pragma once

// The relay's limits: each with its default, its option and what it bounds, in one table.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zeva::net {

struct Limits {
  std::size_t longestLine = 512;           // bytes of one line, without its newline
  std::size_t largestMessage = 4096;       // bytes of one message from a client
  double keysPerSecond = 30;               // a guest's keys, kept up over a second
  std::size_t roomsPerAddress = 4;         // rooms hosted from one client address
  std::size_t connectionsPerAddress = 64;  // connections open from one client address
  double connectionsPerSecond = 20;        // new connections from one address per second
  std::size_t watchersPerRoom = 32;        // watchers of one room
  std::size_t streamBytes = 8u << 20;      // bytes of a room's stream kept for late joiners
  std::size_t queueBytes = 256u << 10;     // bytes waiting for a slow reader
  double helloSeconds = 10;                // from the connection to the hello line
  double idleSeconds = 60;                 // without a byte from the client (pinged at half)
  std::size_t connections = 10000;         // connections open at once
};

// One limit's option: `--NAME VALUE`.
struct LimitOption {
  std::string_view name;
  std::string_view meaning;
  bool whole;  // a whole number (else seconds or a rate, with a fraction)
  std::size_t Limits::*count;
  double Limits::*amount;
};
const std::vector<LimitOption>& limitOptions();

// The value of a limit in `limits`, as text.
std::string limitValue(const Limits& limits, const LimitOption& option);
// Sets a limit from its option's text; the one-line reason when the text is no value.
std::optional<std::string> setLimit(Limits& limits, const LimitOption& option,
                                    std::string_view text);

// The largest message the relay sends: catching up, lines come in batches of this size.
inline constexpr std::size_t kLargestRelayMessage = 16384;

}  // namespace zeva::net
