/*
 * Lists the limits as a table of named options, and reads and writes each one as text. A row
 * points at the member of Limits it stands for, so limitValue and setLimit work on whichever row
 * they are given, with no code per limit. setLimit changes the Limits only once the text has
 * passed its checks.
 */
#include "net/limits.h"

#include <charconv>
#include <cmath>

#include "text/number_from_text.h"

namespace zeva::net {

const std::vector<LimitOption>& limitOptions() {
  // In each row whole decides which pointer is followed: count must be set when it is true, amount
  // when it is false, and the other stays null.
  static const std::vector<LimitOption> options = {
      {"max-line-bytes", "bytes of one line", true, &Limits::longestLine, nullptr},
      {"max-message-bytes", "bytes of one message from a client", true, &Limits::largestMessage,
       nullptr},
      {"max-keys-per-second", "a guest's keys per second", false, nullptr, &Limits::keysPerSecond},
      {"max-rooms-per-address", "rooms hosted from one address", true, &Limits::roomsPerAddress,
       nullptr},
      {"max-connections-per-address", "connections open from one address", true,
       &Limits::connectionsPerAddress, nullptr},
      {"max-connections-per-second", "new connections from one address per second", false, nullptr,
       &Limits::connectionsPerSecond},
      {"max-watchers", "watchers of one room", true, &Limits::watchersPerRoom, nullptr},
      {"max-stream-bytes", "bytes of a room's stream kept for late joiners", true,
       &Limits::streamBytes, nullptr},
      {"max-queue-bytes", "bytes waiting for a slow reader before it is dropped", true,
       &Limits::queueBytes, nullptr},
      {"hello-seconds", "seconds from connecting to the hello", false, nullptr,
       &Limits::helloSeconds},
      {"idle-seconds", "seconds without a byte from a client (pinged at half)", false, nullptr,
       &Limits::idleSeconds},
      {"max-connections", "connections open at once", true, &Limits::connections, nullptr},
  };
  return options;
}

std::string limitValue(const Limits& limits, const LimitOption& option) {
  if (option.whole) return std::to_string(limits.*option.count);
  const double value = limits.*option.amount;
  char text[32];
  // to_chars gives the shortest text that reads back as the same double, such as 30 or 0.5, and
  // adds no closing zero, so result.ptr marks the end.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::optional<std::string> setLimit(Limits& limits, const LimitOption& option,
                                    std::string_view text) {
  const std::string named = "--" + std::string(option.name) + " ";
  if (option.whole) {
    const std::optional<std::size_t> value = numberFromText<std::size_t>(text);
    if (!value || *value == 0) {
      return named + "takes a whole number above 0, not '" + std::string(text.substr(0, 40)) + "'";
    }
    limits.*option.count = *value;
    return std::nullopt;
  }
  const std::optional<double> value = numberFromText<double>(text);
  // The isfinite test also turns away nan, which would slip past both comparisons; 1e9 itself is
  // still accepted.
  if (!value || !std::isfinite(*value) || *value <= 0 || *value > 1e9) {
    return named + "takes a number above 0, not '" + std::string(text.substr(0, 40)) + "'";
  }
  limits.*option.amount = *value;
  return std::nullopt;
}

}  // namespace zeva::net
