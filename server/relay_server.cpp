#include "server/relay_server.h"

#include <algorithm>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "net/protocol.h"
#include "server/rooms.h"
#include "server/site.h"

namespace zeva::relay {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kLongestRequestHeader = 8192;
constexpr std::string_view kServerName = "zeva-server";
// A WebSocket close reason is at most 123 bytes.
constexpr std::size_t kLongestCloseReason = 123;
// Sockets past the connection limit that may still be opened to be refused with a reason.
constexpr std::size_t kSpareSockets = 64;
constexpr auto kSweepPeriod = std::chrono::seconds(10);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

double secondsNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::duration duration(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

websocket::close_reason closeReasonOf(std::string_view reason) {
  websocket::close_code code = websocket::close_code::policy_error;
  if (reason == net::kHostLeft || reason == net::kSentElsewhere)
    code = websocket::close_code::normal;
  if (reason == net::reason::kShuttingDown) code = websocket::close_code::going_away;
  if (reason == net::reason::kMessageTooLong) code = websocket::close_code::too_big;
  return websocket::close_reason(code, reason.substr(0, kLongestCloseReason));
}

std::string drawSeatToken() {
  return net::drawCode(net::kSeatTokenLength, net::systemRandomNumber);
}

}  // namespace

class Session;

class RelayServer::Impl : public std::enable_shared_from_this<Impl> {
 public:
  Impl(asio::io_context& context, ServerSettings settings)
      : context_(context),
        settings_(std::move(settings)),
        acceptor_(context),
        rooms_(settings_.limits, drawSeatToken, settings_.directory),
        sweepTimer_(context),
        acceptPause_(context) {
    if (!settings_.site.empty()) siteRoot_ = std::filesystem::canonical(settings_.site);
    acceptor_.open(settings_.listen.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    if (settings_.listen.address().is_v6()) acceptor_.set_option(asio::ip::v6_only(true));
    acceptor_.bind(settings_.listen);
    acceptor_.listen(asio::socket_base::max_listen_connections);
  }

  void start() {
    accept();
    sweep();
  }
  void stop();
  void dispatch();
  bool allowedOrigin(std::string_view origin, std::string_view host) const {
    if (origin.empty()) return true;  // a native client
    for (const std::string_view scheme : {"http://", "https://"}) {
      if (origin.size() == scheme.size() + host.size() && origin.starts_with(scheme) &&
          origin.ends_with(host)) {
        return true;
      }
    }
    for (const auto& allowed : settings_.allowedOrigins) {
      if (origin == allowed) return true;
    }
    return false;
  }

  asio::io_context& context_;
  ServerSettings settings_;
  std::filesystem::path siteRoot_;
  tcp::acceptor acceptor_;
  Rooms rooms_;
  std::unordered_map<ConnectionId, std::shared_ptr<Session>> sockets_;
  std::unordered_set<Session*> live_;
  ConnectionId lastId_ = 0;
  bool dispatching_ = false;
  bool stopped_ = false;

 private:
  void accept();
  void sweep() {
    sweepTimer_.expires_after(kSweepPeriod);
    sweepTimer_.async_wait([self = shared_from_this()](error_code error) {
      if (error || self->stopped_) return;
      self->rooms_.sweep(secondsNow());
      self->sweep();
    });
  }

  asio::steady_timer sweepTimer_;
  asio::steady_timer acceptPause_;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(std::shared_ptr<RelayServer::Impl> server, tcp::socket socket)
      : server_(std::move(server)), socket_(std::move(socket)), helloTimer_(server_->context_) {
    server_->live_.insert(this);
    error_code error;
    const auto remote = beast::get_lowest_layer(socket_).socket().remote_endpoint(error);
    if (!error) {
      peer_ = remote.address();
      address_ = peer_.to_string();
    }
  }
  ~Session() { server_->live_.erase(this); }

  void start() { readRequest(); }

  // Sends what the rooms have for this connection, one message at a time.
  void pump() {
    if (gone_ || writing_ || closing_ || id_ == 0) return;
    if (!atOnce_) {
      if (auto chunk = server_->rooms_.next(id_)) {
        writing_ = std::move(*chunk);
        socket_.text(true);
        socket_.async_write(asio::buffer(writing_->bytes()),
                            [self = shared_from_this()](error_code error, std::size_t) {
                              self->writing_.reset();
                              if (error) {
                                self->drop();
                              } else {
                                self->pump();
                              }
                              self->server_->dispatch();
                            });
        return;
      }
    }
    if (!closeReason_) return;
    closing_ = true;
    socket_.async_close(closeReasonOf(*closeReason_), [self = shared_from_this()](error_code) {
      // The read that is waiting ends now and tears the connection down; a close
      // handshake that fails leaves the socket to be closed here.
      self->drop();
      self->server_->dispatch();
    });
  }

  void closeAfterSending(std::string reason, bool atOnce = false) {
    if (!closeReason_) closeReason_ = std::move(reason);
    atOnce_ = atOnce_ || atOnce;
    pump();
  }

  // Closes at once: the peer gets nothing more, and the rooms forget it.
  void drop() {
    teardown();
    error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
  }

  // The relay stops: a WebSocket says it is going away; an HTTP request ends.
  void stopNow() {
    if (id_ == 0) {
      error_code ignored;
      beast::get_lowest_layer(socket_).socket().close(ignored);
      return;
    }
    closeAfterSending(std::string(net::reason::kShuttingDown), true);
  }

 private:
  void readRequest() {
    parser_.emplace();
    parser_->header_limit(kLongestRequestHeader);
    beast::get_lowest_layer(socket_).expires_after(
        duration(server_->settings_.limits.helloSeconds));
    http::async_read(socket_.next_layer(), buffer_, *parser_,
                     [self = shared_from_this()](error_code error, std::size_t) {
                       if (error || self->server_->stopped_) return;
                       self->onRequest();
                     });
  }

  void onRequest() {
    auto& request = parser_->get();
    if (websocket::is_upgrade(request)) return upgrade(request);
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return respond(http::status::method_not_allowed, "only GET and HEAD\n");
    }
    if (server_->siteRoot_.empty()) return respond(http::status::not_found, "no site here\n");
    const auto file = findSiteFile(server_->siteRoot_, request.target());
    if (!file) return respond(http::status::not_found, "not found\n");
    http::file_body::value_type body;
    error_code error;
    body.open(file->path.c_str(), beast::file_mode::scan, error);
    if (error) return respond(http::status::not_found, "not found\n");
    auto response =
        std::make_shared<http::response<http::file_body>>(http::status::ok, request.version());
    addHeaders(*response, file->contentType);
    response->keep_alive(request.keep_alive());
    if (request.method() == http::verb::head) {
      auto head =
          std::make_shared<http::response<http::empty_body>>(http::status::ok, request.version());
      addHeaders(*head, file->contentType);
      head->content_length(body.size());
      head->keep_alive(request.keep_alive());
      return send(std::move(head));
    }
    response->body() = std::move(body);
    response->prepare_payload();
    send(std::move(response));
  }

  template <class Message>
  static void addHeaders(Message& message, std::string_view contentType) {
    message.set(http::field::server, kServerName);
    message.set(http::field::content_type, contentType);
    message.set(http::field::cache_control, "no-cache");
    message.set("X-Content-Type-Options", "nosniff");
    // Cross-origin isolation gives the page's clock fine steps.
    message.set("Cross-Origin-Opener-Policy", "same-origin");
    message.set("Cross-Origin-Embedder-Policy", "require-corp");
  }

  void respond(http::status status, std::string_view text) {
    auto response =
        std::make_shared<http::response<http::string_body>>(status, parser_->get().version());
    addHeaders(*response, "text/plain; charset=utf-8");
    response->keep_alive(parser_->get().keep_alive());
    response->body() = text;
    response->prepare_payload();
    send(std::move(response));
  }

  template <class Message>
  void send(std::shared_ptr<Message> response) {
    http::async_write(socket_.next_layer(), *response,
                      [self = shared_from_this(), response](error_code error, std::size_t) {
                        if (error || !response->keep_alive() || self->server_->stopped_) {
                          error_code ignored;
                          beast::get_lowest_layer(self->socket_)
                              .socket()
                              .shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->readRequest();
                      });
  }

  void upgrade(http::request<http::empty_body>& request) {
    std::string_view path = request.target();
    path = path.substr(0, path.find('?'));
    if (path.size() != net::kRoomCodeLength + 1 || path[0] != '/' ||
        !net::isRoomCode(path.substr(1))) {
      return respond(http::status::not_found, "a room's address is /CODE\n");
    }
    if (!server_->allowedOrigin(request[http::field::origin], request[http::field::host])) {
      return respond(http::status::forbidden, "WebSockets from this origin are not allowed\n");
    }
    code_ = path.substr(1);
    if (const auto client = forwardedClient(request)) address_ = *client;
    const auto& limits = server_->settings_.limits;
    beast::get_lowest_layer(socket_).expires_never();
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = duration(limits.helloSeconds);
    timeout.idle_timeout = duration(limits.idleSeconds);
    timeout.keep_alive_pings = true;
    socket_.set_option(timeout);
    socket_.read_message_max(limits.largestMessage);
    socket_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, kServerName);
    }));
    socket_.async_accept(request, [self = shared_from_this()](error_code error) {
      self->parser_.reset();
      if (error || self->server_->stopped_) return;
      self->opened();
    });
  }

  // The client a trusted balancer names: the last address it added to X-Forwarded-For.
  std::optional<std::string> forwardedClient(const http::request<http::empty_body>& request) const {
    const auto& proxies = server_->settings_.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), peer_) == proxies.end()) return std::nullopt;
    const auto header = request.find("X-Forwarded-For");
    if (header == request.end()) return std::nullopt;
    std::string_view list = header->value();
    std::string_view last =
        list.substr(list.rfind(',') == std::string_view::npos ? 0 : list.rfind(',') + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    error_code error;
    const auto address = asio::ip::make_address(last, error);
    if (error) return std::nullopt;
    return address.to_string();
  }

  void opened() {
    id_ = ++server_->lastId_;
    server_->sockets_[id_] = shared_from_this();
    server_->rooms_.connect(id_, code_, address_, secondsNow());
    helloTimer_.expires_after(duration(server_->settings_.limits.helloSeconds));
    helloTimer_.async_wait([self = shared_from_this()](error_code error) {
      if (error || self->gone_) return;
      self->server_->rooms_.helloExpired(self->id_);
      self->server_->dispatch();
    });
    read();
    pump();
    server_->dispatch();
  }

  void read() {
    socket_.async_read(buffer_, [self = shared_from_this()](error_code error, std::size_t) {
      if (error) {
        self->drop();
      } else if (!self->gone_) {
        const auto data = self->buffer_.cdata();
        const std::string_view message(static_cast<const char*>(data.data()), data.size());
        self->server_->rooms_.receive(self->id_, message, secondsNow(), self->socket_.got_text());
        self->buffer_.consume(self->buffer_.size());
        self->read();
      }
      self->server_->dispatch();
    });
  }

  void teardown() {
    if (gone_) return;
    gone_ = true;
    helloTimer_.cancel();
    if (id_ == 0) return;
    server_->rooms_.disconnect(id_);
    server_->sockets_.erase(id_);
  }

  std::shared_ptr<RelayServer::Impl> server_;
  websocket::stream<beast::tcp_stream> socket_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  asio::ip::address peer_;
  std::string address_;  // the client's, for the limits per address
  std::string code_;
  ConnectionId id_ = 0;
  std::optional<Chunk> writing_;
  std::optional<std::string> closeReason_;
  bool atOnce_ = false;
  bool closing_ = false;
  bool gone_ = false;
  asio::steady_timer helloTimer_;
};

void RelayServer::Impl::accept() {
  acceptor_.async_accept(
      context_, [self = shared_from_this()](error_code error, tcp::socket socket) {
        if (self->stopped_) return;
        if (error) {
          // Out of file descriptors, most likely: try again a little later.
          self->acceptPause_.expires_after(kAcceptPause);
          self->acceptPause_.async_wait([self](error_code waited) {
            if (!waited && !self->stopped_) self->accept();
          });
          return;
        }
        if (self->live_.size() < self->settings_.limits.connections + kSpareSockets) {
          error_code ignored;
          socket.set_option(tcp::no_delay(true), ignored);
          std::make_shared<Session>(self, std::move(socket))->start();
        }
        self->accept();
      });
}

void RelayServer::Impl::dispatch() {
  if (dispatching_) return;
  dispatching_ = true;
  for (auto notices = rooms_.takeNotices(); !notices.empty(); notices = rooms_.takeNotices()) {
    for (auto& notice : notices) {
      const auto found = sockets_.find(notice.id);
      if (found == sockets_.end()) continue;
      const std::shared_ptr<Session> session = found->second;
      switch (notice.kind) {
        case Notice::Kind::kWake:
          session->pump();
          break;
        case Notice::Kind::kClose:
          session->closeAfterSending(std::move(notice.reason));
          break;
        case Notice::Kind::kDrop:
          session->drop();
          break;
      }
    }
  }
  dispatching_ = false;
}

void RelayServer::Impl::stop() {
  if (stopped_) return;
  stopped_ = true;
  error_code ignored;
  acceptor_.close(ignored);
  sweepTimer_.cancel();
  acceptPause_.cancel();
  const std::vector<Session*> sessions(live_.begin(), live_.end());
  for (Session* session : sessions) session->stopNow();
  dispatch();
}

RelayServer::RelayServer(asio::io_context& context, ServerSettings settings)
    : impl_(std::make_shared<Impl>(context, std::move(settings))) {
  impl_->start();
}

RelayServer::~RelayServer() {
  impl_->stop();
  impl_->sockets_.clear();
}

tcp::endpoint RelayServer::endpoint() const { return impl_->acceptor_.local_endpoint(); }

void RelayServer::stop() { impl_->stop(); }

std::size_t RelayServer::openSockets() const { return impl_->live_.size(); }

}  // namespace zeva::relay
