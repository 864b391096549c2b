// What a client sends the relay's HTTP side, up to its upgrade and right after it: the
// first byte says how the bytes arrive (its low 7 bits V: pieces of V + 1 bytes, or all
// at once when V is 127; its high bit: the client's address is past its limit), the rest is
// the client's stream, read by Beast's parser as the relay reads it and answered by the
// relay's checks.
// Whatever comes: every request gets an answer among the relay's or a route; a refusal
// says why in one line; an upgrade is a room's, and what the client sent behind it either
// reaches the WebSocket's parser right behind the same request, where its frames begin,
// or is refused.
#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "net/protocol.h"
#include "server/request_checks.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;
using zeva::fuzz::require;
using zeva::relay::HttpRequest;
using zeva::relay::Route;

// The relay answers this many requests on a connection.
constexpr std::size_t kRequestsPerConnection = 100;

// The client's side of the socket: its bytes in pieces, then the end of the stream.
class ClientBytes {
 public:
  ClientBytes(std::string_view bytes, std::size_t piece) : rest_(bytes), piece_(piece) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, error_code& error) {
    error = {};
    if (rest_.empty()) {
      error = asio::error::eof;
      return 0;
    }
    const std::size_t copied =
        asio::buffer_copy(buffers, asio::buffer(rest_.data(), std::min(piece_, rest_.size())));
    rest_.remove_prefix(copied);
    return copied;
  }

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    error_code error;
    const std::size_t read = read_some(buffers, error);
    if (error) throw boost::system::system_error(error);
    return read;
  }

 private:
  std::string_view rest_;
  std::size_t piece_;
};

std::string_view textOf(const beast::flat_buffer& buffer) {
  const auto data = buffer.cdata();
  return {static_cast<const char*>(data.data()), data.size()};
}

void requireRefusalLine(const zeva::relay::Refusal& refusal) {
  const std::string& text = refusal.text;
  require(!text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1,
          "a refusal says why in one line");
  require(std::all_of(text.begin(), text.end() - 1, [](char c) { return c >= ' ' && c < 127; }),
          "a refusal's line is printable");
}

// Beast's WebSocket reads the request again from these bytes, before any of the socket's:
// it must end where the client's bytes behind it begin.
void requireHandedOver(const HttpRequest& request, std::string_view early,
                       std::string_view behind) {
  require(early.size() <= zeva::relay::kLargestEarlyBytes, "the early bytes fit Beast's buffer");
  require(early.size() > behind.size() && early.ends_with(behind),
          "the bytes behind the request follow its head");
  beast::flat_buffer buffer;
  buffer.commit(asio::buffer_copy(buffer.prepare(early.size()), asio::buffer(early)));
  ClientBytes nothingMore({}, 1);
  http::request_parser<http::empty_body> parser;
  error_code error;
  http::read(nothingMore, buffer, parser, error);
  require(!error && parser.is_done(), "the request's head parses again on its own");
  require(textOf(buffer) == behind, "the WebSocket's frames start right behind the request");
  const HttpRequest& again = parser.get();
  require(beast::websocket::is_upgrade(again) && again.target() == request.target() &&
              again.version() == request.version(),
          "the request parsed again is the same upgrade");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pieceCode = data[0] & 0x7f;
  const bool refusing = (data[0] & 0x80) != 0;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  ClientBytes client(stream, pieceCode == 0x7f ? stream.size() + 1 : pieceCode + 1);
  beast::flat_buffer buffer;
  for (std::size_t requests = 0; requests < kRequestsPerConnection; ++requests) {
    http::request_parser<http::empty_body> parser;
    parser.header_limit(zeva::relay::kLongestRequestHeader);
    error_code error;
    http::read(client, buffer, parser, error);
    if (error) {
      const auto status = zeva::relay::statusOfBadRequest(error, textOf(buffer));
      if (status) {
        require(*status == http::status::bad_request || *status == http::status::uri_too_long ||
                    *status == http::status::request_header_fields_too_large,
                "a request the parser refuses gets 400, 414 or 431");
      } else {
        require(error == http::error::end_of_stream || error == http::error::partial_message,
                "only a client that stops gets no answer");
      }
      return 0;
    }
    const HttpRequest& request = parser.get();
    const auto verdict = zeva::relay::checkRequest(request, refusing);
    switch (verdict.route) {
      case Route::kRefusal: {
        const auto status = verdict.refusal.status;
        requireRefusalLine(verdict.refusal);
        require(status == http::status::bad_request || status == http::status::not_found ||
                    status == http::status::method_not_allowed ||
                    status == http::status::uri_too_long ||
                    status == http::status::service_unavailable,
                "a request the checks refuse gets 400, 404, 405, 414 or 503");
        require(status != http::status::service_unavailable || refusing,
                "503 only for an address past its limit");
        const bool closes = status == http::status::bad_request ||
                            status == http::status::uri_too_long ||
                            status == http::status::service_unavailable;
        require(verdict.refusal.last == closes, "a request that cannot be read again closes");
        if (verdict.refusal.last || !request.keep_alive()) return 0;
        break;
      }
      case Route::kUpgrade: {
        require(beast::websocket::is_upgrade(request), "only an upgrade is upgraded");
        const std::string_view path = zeva::relay::pathOf(verdict.target);
        require(path.size() == zeva::net::kRoomCodeLength + 1 && path.front() == '/' &&
                    zeva::net::isRoomCode(path.substr(1)),
                "an upgrade is to a room's address");
        const std::string_view behind = textOf(buffer);
        const auto early = zeva::relay::earlyBytes(request, behind);
        if (!early) {
          require(!behind.empty(), "an upgrade with nothing behind it is taken");
          return 0;
        }
        require(behind.empty() == early->empty(), "early bytes are the client's");
        if (!early->empty()) requireHandedOver(request, *early, behind);
        return 0;
      }
      case Route::kMetrics:
      case Route::kFile:
        require(request.method() == http::verb::get || request.method() == http::verb::head,
                "only GET and HEAD are served");
        require(!verdict.target.empty() && verdict.target.front() == '/' &&
                    verdict.target.size() <= zeva::relay::kLongestTarget,
                "a served target is a path of a bounded length");
        require((verdict.route == Route::kMetrics) ==
                    (zeva::relay::pathOf(verdict.target) == zeva::relay::kMetricsTarget),
                "the metrics are at their own path");
        if (!request.keep_alive()) return 0;
        break;
    }
  }
  return 0;
}
