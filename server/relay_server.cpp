#include "server/relay_server.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "net/protocol.h"
#include "server/request_checks.h"
#include "server/rooms.h"
#include "server/site.h"

namespace zeva::relay {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;
// A WebSocket's socket runs on the io_context's own executor, without the polymorphic
// executor and the per-operation timer of Beast's tcp_stream: the WebSocket's own timer
// bounds its handshake and idle time.
using PlainSocket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;

namespace {

constexpr std::string_view kServerName = "zeva-server";
// An HTTP connection answers this many requests, and starts none after its life.
constexpr std::size_t kRequestsPerHttpConnection = 100;
constexpr auto kHttpConnectionLife = std::chrono::seconds(60);
// A closing HTTP connection reads what the client still sends for this long, so that
// its last answer is not lost to a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
// Sockets past the connection limit that may still be opened to be refused with a reason.
constexpr std::size_t kSpareSockets = 64;
// Sockets from an address past its limit, held only to be refused with a reason; more
// are closed at once. They count apart from everyone else's.
constexpr std::size_t kRefusingSocketsPerAddress = 128;
constexpr std::size_t kRefusingSockets = 1024;
// A WebSocket close reason is at most 123 bytes.
constexpr std::size_t kLongestCloseReason = 123;
constexpr std::uint16_t kFirstUndefinedCloseCode = 5000;
constexpr auto kSweepPeriod = std::chrono::seconds(10);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

namespace why {
constexpr std::string_view kTooManySockets = relay::kTooManySockets;
constexpr std::string_view kClientClosed = "the client closed";
constexpr std::string_view kLost = "the connection was lost";
constexpr std::string_view kTimedOut = "timed out";
constexpr std::string_view kNoRequest = "no request in time";
constexpr std::string_view kAnswered = "answered";
constexpr std::string_view kTooMuchEarly = "too many bytes before the upgrade's answer";
constexpr std::string_view kBadCloseCode = "a close code outside RFC 6455's ranges";
}  // namespace why

double secondsNow() {
  return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

Clock::duration duration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

websocket::close_reason closeReasonOf(std::string_view reason) {
  websocket::close_code code = websocket::close_code::policy_error;
  if (reason == net::kHostLeft || reason == net::kSentElsewhere) {
    code = websocket::close_code::normal;
  }
  if (reason == net::reason::kShuttingDown) code = websocket::close_code::going_away;
  if (reason == net::reason::kMessageTooLong) code = websocket::close_code::too_big;
  return websocket::close_reason(code, reason.substr(0, kLongestCloseReason));
}

std::string drawSeatToken() {
  return net::drawCode(net::kSeatTokenLength, net::systemRandomNumber);
}

// An IPv4 client of a relay listening on both stacks is named by its IPv4 address, as it
// would be by a relay listening on IPv4 alone (for the limits, the log and the proxies).
asio::ip::address clientAddress(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

std::string endpointText(const tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  return (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
         std::to_string(endpoint.port());
}

// Why an asynchronous operation ended, in the log's words.
std::string errorReason(const error_code& error) {
  if (error == websocket::error::closed) return std::string(why::kClientClosed);
  if (error == beast::error::timeout) return std::string(why::kTimedOut);
  if (error == asio::error::eof || error == http::error::end_of_stream) {
    return std::string(why::kClientClosed);
  }
  if (error == asio::error::connection_reset || error == asio::error::broken_pipe ||
      error == asio::error::operation_aborted || error == asio::error::bad_descriptor) {
    return std::string(why::kLost);
  }
  return error.message();
}

// A log field's value: plain when it can be, else quoted without quotes or controls.
std::string field(std::string_view name, std::string_view value) {
  const bool plain = !value.empty() && std::all_of(value.begin(), value.end(), [](char character) {
    return character > ' ' && character < 127 && character != '"';
  });
  std::string text = " " + std::string(name) + "=";
  if (value.empty()) return text + "-";
  if (plain) return text + std::string(value);
  text += '"';
  for (const char character : value) {
    text += (character >= ' ' && character < 127 && character != '"') ? character : '?';
  }
  return text + '"';
}

std::string field(std::string_view name, std::uint64_t value) {
  return field(name, std::to_string(value));
}

std::string secondsField(Clock::time_point since) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f",
                std::chrono::duration<double>(Clock::now() - since).count());
  return field("seconds", text);
}

bool acceptsGzip(std::string_view acceptEncoding) {
  // A "gzip;q=0" would refuse it; no browser sends that.
  for (std::size_t at = acceptEncoding.find("gzip"); at != std::string_view::npos;
       at = acceptEncoding.find("gzip", at + 1)) {
    const std::string_view after = acceptEncoding.substr(at + 4);
    if (!after.starts_with(";q=0") || after.starts_with(";q=0.")) return true;
  }
  return false;
}

}  // namespace

namespace {
std::atomic<LogLevel> mostLogged{LogLevel::kDebug};
}  // namespace

void setLogLevel(LogLevel most) { mostLogged = most; }

void writeLog(LogLevel level, std::string_view line) {
  if (level > mostLogged.load()) return;
  // The journal takes "<N>" as the line's priority.
  std::string text = "<" + std::to_string(static_cast<int>(level)) + ">";
  text += line;
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

class Session;
class WebSocketSession;

// A socket's place in the counts, given back when its last session lets it go.
class Place {
 public:
  Place(RelayServer::Impl& server, std::string address, bool counted, bool refusing)
      : server_(server), address_(std::move(address)), counted_(counted), refusing_(refusing) {}
  ~Place();
  bool refusing() const { return refusing_; }

 private:
  RelayServer::Impl& server_;
  std::string address_;
  bool counted_;  // counted against its address (a balancer's sockets are not)
  bool refusing_;
};

// The server's state as its sessions see it.
class RelayServer::Impl : public std::enable_shared_from_this<Impl> {
 public:
  Impl(asio::io_context& context, ServerSettings settings);

  void start() {
    accept();
    sweep();
  }
  void stop();
  tcp::endpoint endpoint() const { return acceptor_.local_endpoint(); }
  std::size_t openSockets() const { return live_.size(); }

  asio::io_context& context() { return context_; }
  const net::Limits& limits() const { return settings_.limits; }
  const std::filesystem::path& siteRoot() const { return siteRoot_; }
  bool stopped() const { return stopped_; }
  bool trusted(const asio::ip::address& peer) const {
    const auto& proxies = settings_.trustedProxies;
    return std::find(proxies.begin(), proxies.end(), peer) != proxies.end();
  }
  bool allowedOrigin(std::string_view origin) const {
    if (origin.empty()) return true;  // a native client
    return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
  }
  bool mayReadMetrics(const asio::ip::address& client) const {
    const auto& readers = settings_.metricsReaders;
    if (readers.empty()) return client.is_loopback();
    return std::find(readers.begin(), readers.end(), client) != readers.end();
  }
  std::string metrics() const;

  void live(Session* session, bool alive) {
    if (alive) {
      live_.insert(session);
    } else {
      live_.erase(session);
    }
  }
  std::uint64_t nextSocketNumber() { return ++lastSocket_; }

  // A WebSocket connection's part in the rooms; each call sends out what follows from it.
  ConnectionId join(const std::shared_ptr<WebSocketSession>& session, std::string_view code,
                    std::string_view address) {
    const ConnectionId id = ++lastId_;
    sockets_[id] = session;
    rooms_.connect(id, code, address, secondsNow());
    dispatch();
    return id;
  }
  // The connection's role after the message, if it has one.
  std::string_view receive(ConnectionId id, std::string_view message, bool text) {
    ++counts_.messagesIn;
    counts_.bytesIn += message.size();
    rooms_.receive(id, message, secondsNow(), text);
    const std::string_view role = rooms_.roleOf(id);
    dispatch();
    return role;
  }
  void helloExpired(ConnectionId id) {
    rooms_.helloExpired(id);
    dispatch();
  }
  // What the rooms have for the connection; dispatch() afterwards sends out the notices.
  std::optional<Chunk> next(ConnectionId id) { return rooms_.next(id); }
  void dispatch();
  void sent(std::size_t bytes) {
    ++counts_.messagesOut;
    counts_.bytesOut += bytes;
  }
  void leave(ConnectionId id) {
    rooms_.disconnect(id);
    sockets_.erase(id);
    dispatch();
  }
  void refused(std::string_view reason) { ++counts_.refusals[std::string(reason)]; }
  void countRequest() { ++counts_.httpRequests; }

  void release(const std::string& address, bool counted, bool refusing) {
    --(refusing ? refusingSockets_ : admittedSockets_);
    if (!counted) return;
    const auto found = socketsPerAddress_.find(address);
    // The map holds only addresses with sockets open.
    if (found != socketsPerAddress_.end() && --found->second == 0) socketsPerAddress_.erase(found);
  }

 private:
  void accept();
  void admit(tcp::socket socket);
  // Writes wait until the reads that are ready have been taken: a reader that is behind
  // gets all its pending lines in one write.
  void wake(const std::shared_ptr<WebSocketSession>& session);
  void flush();
  void sweep() {
    sweepTimer_.expires_after(kSweepPeriod);
    sweepTimer_.async_wait([self = shared_from_this()](error_code error) {
      if (error || self->stopped_) return;
      self->rooms_.sweep(secondsNow());
      self->sweep();
    });
  }

  struct Counts {
    std::uint64_t messagesIn = 0, messagesOut = 0, bytesIn = 0, bytesOut = 0;
    std::uint64_t readersDropped = 0, httpRequests = 0;
    std::map<std::string, std::uint64_t> refusals;
  };

  asio::io_context& context_;
  ServerSettings settings_;
  std::vector<std::string> origins_;
  std::filesystem::path siteRoot_;
  tcp::acceptor acceptor_;
  Rooms rooms_;
  std::unordered_map<ConnectionId, std::weak_ptr<WebSocketSession>> sockets_;
  std::unordered_set<Session*> live_;
  // Sockets per address, counted from the accept.
  std::unordered_map<std::string, std::size_t> socketsPerAddress_;
  std::size_t refusingSockets_ = 0;
  std::size_t admittedSockets_ = 0;
  Counts counts_;
  ConnectionId lastId_ = 0;
  std::uint64_t lastSocket_ = 0;
  std::vector<std::shared_ptr<WebSocketSession>> waking_;
  bool dispatching_ = false;
  bool stopped_ = false;
  asio::steady_timer sweepTimer_;
  asio::steady_timer acceptPause_;
};

Place::~Place() { server_.release(address_, counted_, refusing_); }

// What every session shares: its socket's place, its log line and the one place where its
// asynchronous errors end.
class Session {
 public:
  Session(std::shared_ptr<RelayServer::Impl> server, std::shared_ptr<Place> place,
          std::uint64_t number, std::string client, Clock::time_point openedAt)
      : server_(std::move(server)),
        place_(std::move(place)),
        number_(number),
        client_(std::move(client)),
        openedAt_(openedAt) {
    server_->live(this, true);
  }
  virtual ~Session() { server_->live(this, false); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // The relay stops: whatever the session does ends soon.
  virtual void stopNow() = 0;

 protected:
  // Every asynchronous error of the session ends here.
  void failed(std::string_view during, const error_code& error) {
    if (!endReason_) endReason_ = errorReason(error);
    if (error != asio::error::operation_aborted && error != beast::error::timeout &&
        endReason_ != why::kLost && endReason_ != why::kClientClosed) {
      writeLog(LogLevel::kDebug, "connection error" + field("id", number_) +
                                     field("during", during) + field("client", client_) +
                                     field("error", error.message()));
    }
    close();
  }
  virtual void close() = 0;

  std::shared_ptr<RelayServer::Impl> server_;
  std::shared_ptr<Place> place_;
  std::uint64_t number_;
  std::string client_;
  Clock::time_point openedAt_;
  std::uint64_t bytesIn_ = 0;
  std::uint64_t bytesOut_ = 0;
  std::optional<std::string> endReason_;
};

class WebSocketSession : public Session, public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(std::shared_ptr<RelayServer::Impl> server, std::shared_ptr<Place> place,
                   std::uint64_t number, std::string client, Clock::time_point openedAt,
                   Clock::time_point requestedAt, PlainSocket socket, std::string code)
      : Session(std::move(server), std::move(place), number, std::move(client), openedAt),
        requestedAt_(requestedAt),
        socket_(std::move(socket)),
        code_(std::move(code)),
        helloTimer_(server_->context()) {}

  ~WebSocketSession() override {
    if (!gone_ && id_ != 0) server_->leave(id_);
    const bool refused = role_.empty() && endReason_ && *endReason_ != why::kClientClosed &&
                         *endReason_ != why::kLost && *endReason_ != why::kTimedOut;
    if (refused) server_->refused(*endReason_);
    writeLog(LogLevel::kInfo,
             std::string(refused ? "connection refused" : "connection closed") +
                 field("id", number_) + field("kind", "websocket") + field("code", code_) +
                 field("role", role_) + field("client", client_) +
                 field("reason", endReason_.value_or("")) + secondsField(openedAt_) +
                 field("bytes_in", bytesIn_) + field("bytes_out", bytesOut_));
    if (role_ == "host") {
      writeLog(LogLevel::kInfo, "room ended" + field("code", code_) +
                                    field("reason", endReason_.value_or("")) +
                                    secondsField(hostedAt_));
    }
  }

  // `early` holds what the client sent right behind its request: it is read as frames.
  void run(const http::request<http::empty_body>& request, const std::string& early) {
    const auto& limits = server_->limits();
    websocket::stream_base::timeout timeout;
    timeout.handshake_timeout = duration(limits.helloSeconds);
    timeout.idle_timeout = duration(limits.idleSeconds);
    timeout.keep_alive_pings = true;
    socket_.set_option(timeout);
    // The relay's own limit answers with its reason (read_some below stops at it).
    socket_.read_message_max(0);
    socket_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, kServerName);
    }));
    // Beast takes close codes from 5000 up, which RFC 6455 leaves undefined: such a close
    // fails the connection instead of being answered.
    socket_.control_callback(
        [weak = weak_from_this()](websocket::frame_type kind, std::string_view) {
          const auto self = weak.lock();
          if (!self || kind != websocket::frame_type::close) return;
          if (self->socket_.reason().code < kFirstUndefinedCloseCode) return;
          self->endReason_ = std::string(why::kBadCloseCode);
          self->close();
        });
    auto accepted = [self = shared_from_this()](error_code error) {
      if (error) return self->failed("upgrade", error);
      if (self->server_->stopped()) return self->close();
      self->opened();
    };
    if (early.empty()) {
      socket_.async_accept(request, std::move(accepted));
    } else {
      socket_.async_accept(asio::buffer(early), std::move(accepted));
    }
  }

  // Sends what the rooms have for this connection, one message at a time.
  void pump() {
    if (gone_ || writing_ || closing_) return;
    if (!atOnce_) {
      std::optional<Chunk> chunk;
      if (!refusal_.empty()) {
        chunk = Chunk::own(std::exchange(refusal_, {}));
      } else if (id_ != 0) {
        chunk = server_->next(id_);
      }
      if (chunk) {
        writing_ = std::move(*chunk);
        socket_.text(true);
        socket_.async_write(asio::buffer(writing_->bytes()),
                            [self = shared_from_this()](error_code error, std::size_t bytes) {
                              self->writing_.reset();
                              if (error) return self->failed("write", error);
                              self->bytesOut_ += bytes;
                              self->server_->sent(bytes);
                              self->pump();
                              self->server_->dispatch();
                            });
        return;
      }
    }
    if (!closeReason_) return;
    closing_ = true;
    socket_.async_close(closeReasonOf(*closeReason_), [self = shared_from_this()](error_code) {
      // A close handshake that fails leaves the socket to be closed here.
      self->close();
    });
  }

  bool wakeDue = false;  // the server's flush will pump it

  void closeAfterSending(std::string reason, bool atOnce = false) {
    if (!closeReason_) closeReason_ = std::move(reason);
    if (!endReason_) endReason_ = *closeReason_;
    atOnce_ = atOnce_ || atOnce;
    pump();
  }

  // Closes at once: the peer gets nothing more, and the rooms forget it.
  void drop(std::string_view reason) {
    if (!endReason_) endReason_ = std::string(reason);
    close();
  }

  void stopNow() override {
    if (id_ == 0) return close();
    closeAfterSending(std::string(net::reason::kShuttingDown), true);
  }

 private:
  void opened() {
    if (place_->refusing()) {
      // Past its address's limit: told so in the protocol it speaks, and kept out of the
      // rooms.
      refusal_ = net::refusal(why::kTooManySockets) + "\n";
      return closeAfterSending(std::string(why::kTooManySockets));
    }
    id_ = server_->join(shared_from_this(), code_, client_);
    // The hello's time counts from the TCP connection (or, on a connection kept alive,
    // from the end of the answer before the upgrade).
    helloTimer_.expires_at(requestedAt_ + duration(server_->limits().helloSeconds));
    helloTimer_.async_wait([self = shared_from_this()](error_code error) {
      if (error || self->gone_) return;
      self->server_->helloExpired(self->id_);
    });
    read();
    pump();
    server_->dispatch();
  }

  void read() {
    if (gone_ || closeReason_) return;
    const std::size_t room = server_->limits().largestMessage + 1 - buffer_.size();
    socket_.async_read_some(buffer_, room,
                            [self = shared_from_this()](error_code error, std::size_t bytes) {
                              if (error) return self->failed("read", error);
                              self->bytesIn_ += bytes;
                              self->onBytes();
                            });
  }

  void onBytes() {
    if (gone_) return;
    const bool tooLong = buffer_.size() > server_->limits().largestMessage;
    if (tooLong || socket_.is_message_done()) {
      const auto data = buffer_.cdata();
      const std::string_view message(static_cast<const char*>(data.data()), data.size());
      const std::string_view role = server_->receive(id_, message, socket_.got_text());
      if (!role.empty() && role_.empty()) {
        role_ = role;
        if (role_ == "host") {
          hostedAt_ = Clock::now();
          writeLog(LogLevel::kInfo,
                   "room opened" + field("code", code_) + field("client", client_));
        }
      }
      buffer_.consume(buffer_.size());
    }
    read();
  }

  void close() override {
    if (gone_) return;
    gone_ = true;
    helloTimer_.cancel();
    error_code ignored;
    socket_.next_layer().close(ignored);
    if (id_ != 0) server_->leave(id_);
  }

  Clock::time_point requestedAt_;
  websocket::stream<PlainSocket> socket_;
  beast::flat_buffer buffer_;
  std::string code_;
  std::string role_;
  Clock::time_point hostedAt_;
  ConnectionId id_ = 0;
  std::optional<Chunk> writing_;
  std::string refusal_;
  std::optional<std::string> closeReason_;
  bool atOnce_ = false;
  bool closing_ = false;
  bool gone_ = false;
  asio::steady_timer helloTimer_;
};

class HttpSession : public Session, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(std::shared_ptr<RelayServer::Impl> server, std::shared_ptr<Place> place,
              std::uint64_t number, tcp::socket socket, Clock::time_point openedAt)
      : Session(std::move(server), std::move(place), number, "", openedAt),
        stream_(std::move(socket)) {
    error_code error;
    const auto remote = stream_.socket().remote_endpoint(error);
    if (!error) peer_ = clientAddress(remote);
    client_ = peer_.to_string();
  }

  ~HttpSession() override {
    if (upgraded_) return;
    writeLog(LogLevel::kInfo, "connection closed" + field("id", number_) + field("kind", "http") +
                                  field("client", client_) + field("requests", requests_) +
                                  field("reason", endReason_.value_or("")) +
                                  secondsField(openedAt_) + field("bytes_in", bytesIn_) +
                                  field("bytes_out", bytesOut_));
  }

  void start() {
    writeLog(LogLevel::kInfo,
             "connection opened" + field("id", number_) + field("client", client_));
    readRequest();
  }

  void stopNow() override { close(); }

 private:
  void readRequest() {
    if (requests_ >= kRequestsPerHttpConnection) return finish(why::kAnswered);
    parser_.emplace();
    parser_->header_limit(kLongestRequestHeader);
    // The first request is due within the hello's time of the connection, each next one
    // within that time of the answer before.
    const auto helloTime = duration(server_->limits().helloSeconds);
    requestedAt_ = requests_ == 0 ? openedAt_ : Clock::now();
    stream_.expires_at(requestedAt_ + helloTime);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](error_code error, std::size_t bytes) {
                       self->bytesIn_ += bytes;
                       if (self->server_->stopped()) return self->close();
                       if (error) return self->badRequest(error);
                       self->onRequest();
                     });
  }

  void badRequest(const error_code& error) {
    if (error == beast::error::timeout) {
      endReason_ = std::string(why::kNoRequest);
      return close();
    }
    const auto data = buffer_.cdata();
    const auto status = statusOfBadRequest(
        error, std::string_view(static_cast<const char*>(data.data()), data.size()));
    if (!status) return failed("request", error);
    lastRequest_ = true;
    respondText(*status, std::string(http::obsolete_reason(*status)) + "\n", 11);
  }

  void onRequest() {
    server_->countRequest();
    ++requests_;
    auto& request = parser_->get();
    lastRequest_ = !request.keep_alive() || requests_ >= kRequestsPerHttpConnection ||
                   Clock::now() - openedAt_ >= kHttpConnectionLife;
    const auto verdict = checkRequest(request, place_->refusing());
    switch (verdict.route) {
      case Route::kRefusal:
        lastRequest_ = lastRequest_ || verdict.refusal.last;
        return respondText(verdict.refusal.status, verdict.refusal.text, request.version());
      case Route::kUpgrade:
        return upgrade(request, verdict.target);
      case Route::kMetrics:
        return serveMetrics(request);
      case Route::kFile:
        return serveFile(request, verdict.target);
    }
  }

  // The client's address: a trusted balancer's last X-Forwarded-For entry names it.
  std::string clientOf(const http::request<http::empty_body>& request) const {
    if (!server_->trusted(peer_)) return peer_.to_string();
    const auto header = request.find("X-Forwarded-For");
    if (header == request.end()) return peer_.to_string();
    std::string_view list = header->value();
    const std::size_t comma = list.rfind(',');
    std::string_view last = list.substr(comma == std::string_view::npos ? 0 : comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    error_code error;
    const auto address = asio::ip::make_address(last, error);
    return error ? peer_.to_string() : address.to_string();
  }

  void upgrade(http::request<http::empty_body>& request, std::string_view target) {
    const std::string_view path = pathOf(target);
    const unsigned version = request.version();
    if (!server_->allowedOrigin(request[http::field::origin])) {
      return respondText(http::status::forbidden, "WebSockets from this origin are not allowed\n",
                         version);
    }
    // What the client sent behind its request goes through the WebSocket's own parser,
    // with the request before it.
    const auto data = buffer_.cdata();
    const auto early =
        earlyBytes(request, std::string_view(static_cast<const char*>(data.data()), data.size()));
    if (!early) {
      lastRequest_ = true;
      return respondText(http::status::bad_request, std::string(why::kTooMuchEarly) + "\n",
                         version);
    }
    client_ = clientOf(request);
    stream_.expires_never();
    PlainSocket socket(server_->context().get_executor());
    tcp::socket released = stream_.release_socket();
    error_code error;
    const auto protocol = released.local_endpoint(error).protocol();
    const auto native = error ? -1 : released.release(error);
    if (!error) socket.assign(protocol, native, error);
    if (error) {
      if (native >= 0) ::close(native);  // released, but no socket took it
      return failed("upgrade", error);
    }
    upgraded_ = true;
    auto session = std::make_shared<WebSocketSession>(server_, std::move(place_), number_, client_,
                                                      openedAt_, requestedAt_, std::move(socket),
                                                      std::string(path.substr(1)));
    session->run(request, *early);
  }

  void serveMetrics(const http::request<http::empty_body>& request) {
    if (!server_->mayReadMetrics(asio::ip::make_address(clientOf(request)))) {
      return respondText(http::status::forbidden, "metrics are not for this address\n",
                         request.version());
    }
    auto response =
        std::make_shared<http::response<http::string_body>>(http::status::ok, request.version());
    commonHeaders(*response, "text/plain; version=0.0.4; charset=utf-8");
    response->set(http::field::cache_control, "no-store");
    response->body() = server_->metrics();
    if (request.method() == http::verb::head) response->body().clear();
    response->prepare_payload();
    send(std::move(response));
  }

  void serveFile(const http::request<http::empty_body>& request, std::string_view target) {
    const unsigned version = request.version();
    if (server_->siteRoot().empty()) {
      return respondText(http::status::not_found, "no site here\n", version);
    }
    const auto file = findSiteFile(server_->siteRoot(), target,
                                   acceptsGzip(request[http::field::accept_encoding]));
    if (!file) return respondText(http::status::not_found, "not found\n", version);
    if (file->folderWithoutSlash) {
      auto response = std::make_shared<http::response<http::string_body>>(
          http::status::moved_permanently, version);
      commonHeaders(*response, "text/plain; charset=utf-8");
      const std::string_view path = pathOf(target);
      response->set(http::field::location,
                    std::string(path) + "/" + std::string(target.substr(path.size())));
      response->body() = "moved\n";
      response->prepare_payload();
      return send(std::move(response));
    }
    const bool fresh = notModified(request, *file);
    const bool head = request.method() == http::verb::head;
    if (fresh || head) {
      auto response = std::make_shared<http::response<http::empty_body>>(
          fresh ? http::status::not_modified : http::status::ok, version);
      fileHeaders(*response, *file);
      if (!fresh) response->content_length(file->size);
      return send(std::move(response));
    }
    http::file_body::value_type body;
    error_code error;
    body.open(file->path.c_str(), beast::file_mode::scan, error);
    if (error) return respondText(http::status::not_found, "not found\n", version);
    auto response =
        std::make_shared<http::response<http::file_body>>(http::status::ok, request.version());
    fileHeaders(*response, *file);
    response->body() = std::move(body);
    response->prepare_payload();
    send(std::move(response));
  }

  static bool notModified(const http::request<http::empty_body>& request, const SiteFile& file) {
    const auto match = request.find(http::field::if_none_match);
    if (match != request.end()) {
      const std::string_view tags = match->value();
      return tags == "*" || tags.find(file.entityTag) != std::string_view::npos;
    }
    const auto since = request.find(http::field::if_modified_since);
    return since != request.end() && since->value() == file.lastModified;
  }

  template <class Message>
  void fileHeaders(Message& message, const SiteFile& file) {
    commonHeaders(message, file.contentType);
    message.set(http::field::etag, file.entityTag);
    message.set(http::field::last_modified, file.lastModified);
    if (file.hasGzip) message.set(http::field::vary, "Accept-Encoding");
    if (file.gzipped) message.set(http::field::content_encoding, "gzip");
  }

  template <class Message>
  void commonHeaders(Message& message, std::string_view contentType) {
    message.set(http::field::server, kServerName);
    message.set(http::field::content_type, contentType);
    message.set(http::field::cache_control, "no-cache");
    message.set("X-Content-Type-Options", "nosniff");
    // Cross-origin isolation gives the page's clock fine steps.
    message.set("Cross-Origin-Opener-Policy", "same-origin");
    message.set("Cross-Origin-Embedder-Policy", "require-corp");
    if (message.result() == http::status::method_not_allowed) {
      message.set(http::field::allow, "GET, HEAD");
    }
    message.keep_alive(!lastRequest_);
  }

  void respondText(http::status status, std::string_view text, unsigned version) {
    auto response =
        std::make_shared<http::response<http::string_body>>(status, version == 10 ? 10 : 11);
    commonHeaders(*response, "text/plain; charset=utf-8");
    response->body() = text;
    response->prepare_payload();
    send(std::move(response));
  }

  // Writes the answer piece by piece: a write that makes progress is never cut, one that
  // makes none for the idle time is.
  template <class Body>
  void send(std::shared_ptr<http::response<Body>> response) {
    auto serializer = std::make_shared<http::response_serializer<Body>>(*response);
    writeSome(std::move(response), std::move(serializer));
  }

  template <class Body>
  void writeSome(std::shared_ptr<http::response<Body>> response,
                 std::shared_ptr<http::response_serializer<Body>> serializer) {
    stream_.expires_after(duration(server_->limits().idleSeconds));
    auto& written = *serializer;
    http::async_write_some(
        stream_, written,
        [self = shared_from_this(), response = std::move(response),
         serializer = std::move(serializer)](error_code error, std::size_t bytes) mutable {
          self->bytesOut_ += bytes;
          if (error) return self->failed("answer", error);
          if (!serializer->is_done()) {
            return self->writeSome(std::move(response), std::move(serializer));
          }
          if (self->lastRequest_ || self->server_->stopped()) return self->finish(why::kAnswered);
          self->readRequest();
        });
  }

  // Says no more, and reads what the client still sends until it closes too.
  void finish(std::string_view reason) {
    if (!endReason_) endReason_ = std::string(reason);
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kLingerTime);
    linger();
  }

  void linger() {
    stream_.async_read_some(asio::buffer(discard_),
                            [self = shared_from_this()](error_code error, std::size_t) {
                              if (error) return self->close();
                              self->linger();
                            });
  }

  void close() override {
    error_code ignored;
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  std::array<char, 4096> discard_{};
  asio::ip::address peer_;
  Clock::time_point requestedAt_;  // when the request being read was due to begin
  std::size_t requests_ = 0;
  bool lastRequest_ = false;
  bool upgraded_ = false;
};

RelayServer::Impl::Impl(asio::io_context& context, ServerSettings settings)
    : context_(context),
      settings_(std::move(settings)),
      acceptor_(context),
      rooms_(settings_.limits, drawSeatToken, settings_.directory),
      sweepTimer_(context),
      acceptPause_(context) {
  if (!settings_.site.empty()) siteRoot_ = std::filesystem::canonical(settings_.site);
  try {
    acceptor_.open(settings_.listen.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    // [::] listens on both stacks; any other IPv6 address on itself alone.
    if (settings_.listen.address().is_v6()) {
      acceptor_.set_option(asio::ip::v6_only(!settings_.listen.address().is_unspecified()));
    }
    acceptor_.bind(settings_.listen);
    acceptor_.listen(asio::socket_base::max_listen_connections);
  } catch (const boost::system::system_error& error) {
    throw boost::system::system_error(error.code(),
                                      "cannot listen on " + endpointText(settings_.listen));
  }
  origins_ = settings_.publicOrigins;
  if (origins_.empty()) {
    const auto bound = acceptor_.local_endpoint();
    const std::string port = std::to_string(bound.port());
    const auto address = bound.address();
    if (!address.is_unspecified()) {
      origins_.push_back("http://" + endpointText(bound));
    }
    origins_.push_back("http://localhost:" + port);
    if (address.is_unspecified() || address.is_v4()) origins_.push_back("http://127.0.0.1:" + port);
    if (address.is_unspecified() || address.is_v6()) origins_.push_back("http://[::1]:" + port);
  }
  origins_.insert(origins_.end(), settings_.allowedOrigins.begin(), settings_.allowedOrigins.end());
}

void RelayServer::Impl::accept() {
  acceptor_.async_accept(
      context_, [self = shared_from_this()](error_code error, tcp::socket socket) {
        if (self->stopped_) return;
        if (error) {
          // Out of file descriptors, most likely: try again a little later.
          writeLog(LogLevel::kWarning, "accept failed" + field("error", error.message()));
          self->acceptPause_.expires_after(kAcceptPause);
          self->acceptPause_.async_wait([self](error_code waited) {
            if (!waited && !self->stopped_) self->accept();
          });
          return;
        }
        self->admit(std::move(socket));
        self->accept();
      });
}

void RelayServer::Impl::admit(tcp::socket socket) {
  const auto openedAt = Clock::now();
  error_code error;
  const auto remote = socket.remote_endpoint(error);
  if (error) return;
  const auto peer = clientAddress(remote);
  const std::string address = peer.to_string();
  const bool counted = !trusted(peer);
  const auto counting = socketsPerAddress_.find(address);
  const std::size_t from = counted && counting != socketsPerAddress_.end() ? counting->second : 0;
  const bool overAddress = counted && from >= settings_.limits.connectionsPerAddress;
  const bool full = admittedSockets_ >= settings_.limits.connections + kSpareSockets;
  const bool refusing = overAddress || full;
  const auto refuseAtOnce = [&](std::string_view reason) {
    refused(reason);
    writeLog(LogLevel::kInfo,
             "connection refused" + field("client", address) + field("reason", reason));
  };
  if (refusing && (refusingSockets_ >= kRefusingSockets ||
                   (overAddress &&
                    from >= settings_.limits.connectionsPerAddress + kRefusingSocketsPerAddress))) {
    return refuseAtOnce(overAddress ? why::kTooManySockets : net::reason::kTooManyConnections);
  }
  if (full && !overAddress) return refuseAtOnce(net::reason::kTooManyConnections);
  if (counted) ++socketsPerAddress_[address];
  ++(refusing ? refusingSockets_ : admittedSockets_);
  socket.set_option(tcp::no_delay(true), error);
  auto place = std::make_shared<Place>(*this, address, counted, refusing);
  std::make_shared<HttpSession>(shared_from_this(), std::move(place), nextSocketNumber(),
                                std::move(socket), openedAt)
      ->start();
}

void RelayServer::Impl::dispatch() {
  if (dispatching_) return;
  dispatching_ = true;
  for (auto notices = rooms_.takeNotices(); !notices.empty(); notices = rooms_.takeNotices()) {
    for (auto& notice : notices) {
      const auto found = sockets_.find(notice.id);
      if (found == sockets_.end()) continue;
      const std::shared_ptr<WebSocketSession> session = found->second.lock();
      if (!session) continue;
      switch (notice.kind) {
        case Notice::Kind::kWake:
          wake(session);
          break;
        case Notice::Kind::kClose:
          session->closeAfterSending(std::move(notice.reason));
          break;
        case Notice::Kind::kDrop:
          if (notice.reason == net::reason::kTooSlow) ++counts_.readersDropped;
          session->drop(notice.reason);
          break;
      }
    }
  }
  dispatching_ = false;
}

void RelayServer::Impl::wake(const std::shared_ptr<WebSocketSession>& session) {
  if (session->wakeDue) return;
  session->wakeDue = true;
  if (waking_.empty()) asio::post(context_, [self = shared_from_this()] { self->flush(); });
  waking_.push_back(session);
}

void RelayServer::Impl::flush() {
  for (const auto& session : std::exchange(waking_, {})) {
    session->wakeDue = false;
    session->pump();
  }
  dispatch();
}

std::string RelayServer::Impl::metrics() const {
  const auto census = rooms_.census();
  std::string text;
  const auto metric = [&](std::string_view name, std::string_view type, std::string_view help) {
    text += "# HELP " + std::string(name) + " " + std::string(help) + "\n# TYPE " +
            std::string(name) + " " + std::string(type) + "\n";
  };
  const auto value = [&](std::string_view name, std::string_view labels, std::uint64_t number) {
    text += std::string(name) + std::string(labels) + " " + std::to_string(number) + "\n";
  };
  metric("zeva_relay_rooms", "gauge", "Rooms open.");
  value("zeva_relay_rooms", "", rooms_.roomCount());
  metric("zeva_relay_connections", "gauge", "WebSocket connections open, by role.");
  value("zeva_relay_connections", "{role=\"awaiting_hello\"}", census.awaitingHello);
  value("zeva_relay_connections", "{role=\"host\"}", census.hosts);
  value("zeva_relay_connections", "{role=\"guest\"}", census.guests);
  value("zeva_relay_connections", "{role=\"watcher\"}", census.watchers);
  metric("zeva_relay_sockets", "gauge", "TCP connections open, HTTP ones too.");
  value("zeva_relay_sockets", "", live_.size());
  metric("zeva_relay_messages_received_total", "counter", "WebSocket messages from clients.");
  value("zeva_relay_messages_received_total", "", counts_.messagesIn);
  metric("zeva_relay_messages_sent_total", "counter", "WebSocket messages to clients.");
  value("zeva_relay_messages_sent_total", "", counts_.messagesOut);
  metric("zeva_relay_received_bytes_total", "counter", "Bytes of messages from clients.");
  value("zeva_relay_received_bytes_total", "", counts_.bytesIn);
  metric("zeva_relay_sent_bytes_total", "counter", "Bytes of messages to clients.");
  value("zeva_relay_sent_bytes_total", "", counts_.bytesOut);
  metric("zeva_relay_http_requests_total", "counter", "HTTP requests answered.");
  value("zeva_relay_http_requests_total", "", counts_.httpRequests);
  metric("zeva_relay_refusals_total", "counter", "Connections refused, by reason.");
  for (const auto& [reason, number] : counts_.refusals) {
    value("zeva_relay_refusals_total", "{reason=\"" + reason + "\"}", number);
  }
  metric("zeva_relay_readers_dropped_total", "counter", "Followers dropped for reading slowly.");
  value("zeva_relay_readers_dropped_total", "", counts_.readersDropped);
  metric("zeva_relay_stream_bytes", "gauge", "Bytes kept in the rooms' streams.");
  value("zeva_relay_stream_bytes", "", census.streamBytes);
  return text;
}

void RelayServer::Impl::stop() {
  if (stopped_) return;
  stopped_ = true;
  error_code ignored;
  acceptor_.close(ignored);
  sweepTimer_.cancel();
  acceptPause_.cancel();
  const std::vector<Session*> sessions(live_.begin(), live_.end());
  for (Session* session : sessions) {
    if (live_.contains(session)) session->stopNow();
  }
  dispatch();
}

RelayServer::RelayServer(asio::io_context& context, ServerSettings settings)
    : impl_(std::make_shared<Impl>(context, std::move(settings))) {
  impl_->start();
}

RelayServer::~RelayServer() { impl_->stop(); }

tcp::endpoint RelayServer::endpoint() const { return impl_->endpoint(); }

void RelayServer::stop() { impl_->stop(); }

std::size_t RelayServer::openSockets() const { return impl_->openSockets(); }

}  // namespace zeva::relay
