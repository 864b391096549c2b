/*
 * Turns a parsed HTTP request, or the parser's error, into a decision without touching a socket.
 * checkRequest brings the target to origin form, measures it and picks a route or a refusal;
 * earlyBytes rebuilds an upgrade's input for the WebSocket parser. The target in a verdict can be
 * a view into the request, so the request has to outlive it.
 */
#include "server/request_checks.h"

#include <algorithm>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cctype>
#include <sstream>

#include "net/protocol.h"

namespace zeva::relay {
namespace http = boost::beast::http;

std::optional<http::status> statusOfBadRequest(const boost::system::error_code& error,
                                               std::string_view received) {
  // Errors of another category come from the connection, and a client that stopped sending has
  // nothing to be told; the rest are the parser's own complaints.
  if (error.category() != http::make_error_code(http::error::bad_target).category() ||
      error == http::error::end_of_stream || error == http::error::partial_message) {
    return std::nullopt;
  }
  if (error != http::error::header_limit) return http::status::bad_request;
  // No line end within the first 2048 bytes means the request line itself ran too long; otherwise
  // the fields behind it did.
  return received.substr(0, kLongestTarget).find("\r\n") == std::string_view::npos
             ? http::status::uri_too_long
             : http::status::request_header_fields_too_large;
}

std::string_view originForm(std::string_view target) {
  // The scheme matches in either case. Behind it, host/a?b becomes /a?b, while host alone and
  // host?b both become /, the query dropped.
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() &&
        std::equal(scheme.begin(), scheme.end(), target.begin(), [](char a, char b) {
          return a == std::tolower(static_cast<unsigned char>(b));
        })) {
      target.remove_prefix(scheme.size());
      const std::size_t path = target.find_first_of("/?");
      if (path == std::string_view::npos) return "/";
      target.remove_prefix(path);
      return target.front() == '?' ? std::string_view("/") : target;
    }
  }
  return target;
}

std::string_view pathOf(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

RequestVerdict checkRequest(const HttpRequest& request, bool refusing) {
  const auto refuse = [](http::status status, std::string text, bool last) {
    return RequestVerdict{Route::kRefusal, Refusal{status, std::move(text), last}, {}};
  };
  if (request.version() >= 11 && request.find(http::field::host) == request.end()) {
    return refuse(http::status::bad_request, "a request of HTTP/1.1 names its host\n", true);
  }
  const std::string_view target = originForm(request.target());
  if (target.size() > kLongestTarget) {
    return refuse(http::status::uri_too_long, "URI too long\n", true);
  }
  if (target.empty() || target.front() != '/') {
    return refuse(http::status::bad_request, "a target starts with /\n", true);
  }
  // Decided before `refusing` is looked at, so an upgrade from an address past its limit still
  // gets its route; Rooms::connect applies a limit per address of its own.
  if (boost::beast::websocket::is_upgrade(request)) {
    const std::string_view path = pathOf(target);
    // One slash and the code. The target is known to start with / here, so substr(1) stays in
    // range.
    if (path.size() != net::kRoomCodeLength + 1 || !net::isRoomCode(path.substr(1))) {
      return refuse(http::status::not_found, "a room's address is /CODE\n", false);
    }
    // Beast's WebSocket reads the request's head again and would take what follows it
    // for the body.
    if (request.count(http::field::transfer_encoding) > 0) {
      return refuse(http::status::bad_request, "an upgrade has no body\n", true);
    }
    return RequestVerdict{Route::kUpgrade, {}, target};
  }
  if (refusing) {
    return refuse(http::status::service_unavailable, std::string(kTooManySockets) + "\n", true);
  }
  if (request.method() != http::verb::get && request.method() != http::verb::head) {
    return refuse(http::status::method_not_allowed, "only GET and HEAD\n", false);
  }
  return RequestVerdict{
      pathOf(target) == kMetricsTarget ? Route::kMetrics : Route::kFile, {}, target};
}

std::optional<std::string> earlyBytes(const HttpRequest& request, std::string_view behind) {
  // An empty string says there is nothing to replay; nullopt says there is too much.
  if (behind.empty()) return std::string();
  std::ostringstream head;
  head << request.base();
  std::string early = head.str();
  early += behind;
  // The head counts too: behind a head of 1500 bytes, 36 more fit and 37 do not.
  if (early.size() > kLargestEarlyBytes) return std::nullopt;
  return early;
}

}  // namespace zeva::relay
