#pragma once

// The checks of the relay's HTTP requests, free of sockets: the relay calls them as it
// reads, the fuzz target over bytes of its own.
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zeva::relay {

using HttpRequest = boost::beast::http::request<boost::beast::http::empty_body>;

constexpr std::size_t kLongestRequestHeader = 8192;
constexpr std::size_t kLongestTarget = 2048;
// Beast's WebSocket reads its upgrade request, and what follows it, in this many bytes.
constexpr std::size_t kLargestEarlyBytes = 1536;
constexpr std::string_view kMetricsTarget = "/metrics";
constexpr std::string_view kTooManySockets = "too many connections from this address";

// An answer of the relay's own, after which the connection may stay open or not.
struct Refusal {
  boost::beast::http::status status;
  std::string text;
  bool last = false;
};

// Where a request that passed the checks goes.
enum class Route { kUpgrade, kRefusal, kMetrics, kFile };

struct RequestVerdict {
  Route route;
  Refusal refusal;          // for kRefusal
  std::string_view target;  // in origin form, into the request
};

// The answer to a request the parser refused, given what it had received; none when
// there is nothing to answer (the client closed, or an error of the connection).
std::optional<boost::beast::http::status> statusOfBadRequest(const boost::system::error_code& error,
                                                             std::string_view received);

// The path of a request target, in origin form: an absolute form loses its scheme and
// authority.
std::string_view originForm(std::string_view target);
std::string_view pathOf(std::string_view target);

// An upgrade's target is a room's address. `refusing`: the connection's address is past
// its limit.
RequestVerdict checkRequest(const HttpRequest& request, bool refusing);

// What the WebSocket's parser reads for an upgrade with bytes behind it: the request's
// head again, then those bytes. None when they are too many for it.
std::optional<std::string> earlyBytes(const HttpRequest& request, std::string_view behind);

}  // namespace zeva::relay
