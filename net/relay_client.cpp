/*
 * Opens a WebSocket to the relay, plain or over TLS, and then trades lines with it on a thread of
 * its own. Link::open runs the connect, the handshakes and the hello on the caller's thread by
 * running the io_context until it has no work left, so the constructor either returns connected or
 * throws. The first read is then started and the same context is handed to the network thread.
 * From there on the socket and the outgoing queue belong to that thread, and the public methods
 * reach them by posting handlers. Received lines and the end of the connection come back through a
 * mutex and a condition variable.
 */
#include "net/relay_client.h"

#include <sys/socket.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <type_traits>

namespace zeva::net {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// What both kinds of connection share: the lines received, the end, the lines to send.
struct RelayClient::Connection : std::enable_shared_from_this<Connection> {
  virtual ~Connection() = default;
  // One thread at a time runs this: the caller while opening, then the network thread. As a base
  // member it outlives the derived link's socket, which refers to it.
  asio::io_context context{1};
  // Used only by handlers on the context, as are the two flags below, so no lock guards them.
  std::deque<std::string> outgoing;
  bool writing = false;
  bool closeWhenSent = false;

  // Guards lines, over and reason, which both the network thread and callers use.
  std::mutex mutex;
  std::condition_variable arrived;
  std::mutex hookMutex;  // apart, so that the hook may take lines
  std::function<void()> arrivalHook;
  std::deque<std::string> lines;
  bool over = false;
  std::string reason;

  virtual void read() = 0;
  // Sends what is waiting, then closes when asked to.
  virtual void write() = 0;
  // Drops the socket without a goodbye.
  virtual void drop() = 0;

  // The lock on mutex is released before the hook runs, since a hook that calls nextLine would
  // otherwise wait for it forever.
  void finish(std::string why) {
    finishLocked(std::move(why));
    callHook();
  }

  void finishLocked(std::string why) {
    std::lock_guard lock(mutex);
    // The first reason stands. When drop closes the socket, the pending read fails afterwards and
    // its own reason is ignored here.
    if (over) return;
    over = true;
    reason = std::move(why);
    arrived.notify_all();
  }

  // hookMutex stays held while the hook runs, so onArrival waits for a running hook, and once it
  // returns the old hook is not called again.
  void callHook() {
    std::lock_guard lock(hookMutex);
    if (arrivalHook) arrivalHook();
  }

  void received(std::string_view message) {
    receivedLocked(message);
    callHook();
  }

  // "a\nb\n" gives "a" and "b", with no empty line after the last newline; a last piece without a
  // newline is taken as a line too.
  void receivedLocked(std::string_view message) {
    std::lock_guard lock(mutex);
    std::size_t at = 0;
    while (at < message.size()) {
      std::size_t end = message.find('\n', at);
      if (end == std::string_view::npos) end = message.size();
      lines.emplace_back(message.substr(at, end - at));
      at = end + 1;
    }
    arrived.notify_all();
  }
};

namespace {

// A WebSocket over TCP (ws://), or over TLS over TCP (wss://).
template <bool kSecure>
struct Link final : RelayClient::Connection {
  using Socket =
      std::conditional_t<kSecure, websocket::stream<beast::ssl_stream<beast::tcp_stream>>,
                         websocket::stream<beast::tcp_stream>>;
  Link() requires(kSecure) : tls(asio::ssl::context::tls_client), socket(context, tls) {}
  Link() requires(!kSecure) : socket(context) {}

  // Declared before the socket, which is built from it; a plain link has only an unused char here.
  std::conditional_t<kSecure, asio::ssl::context, char> tls;
  Socket socket;
  beast::flat_buffer buffer;

  // Handlers capture this pointer, so the link lives as long as an operation is pending.
  std::shared_ptr<Link> self() { return std::static_pointer_cast<Link>(shared_from_this()); }

  // Connects and says hello, on the caller's thread; throws RelayError with one line.
  void open(const RelayAddress& address, std::string_view hello, const ClientSettings& settings) {
    auto& stream = beast::get_lowest_layer(socket);
    if constexpr (kSecure) {
      error_code loaded;
      if (settings.caFile.empty()) {
        tls.set_default_verify_paths(loaded);
      } else {
        tls.load_verify_file(settings.caFile, loaded);
      }
      if (loaded) {
        throw RelayError("cannot read the certificate authorities in '" + settings.caFile +
                         "': " + loaded.message());
      }
      // The stream's own setting: the context's is copied when the stream is made.
      socket.next_layer().set_verify_mode(asio::ssl::verify_peer);
    }
    error_code failure;
    // Names the stage under way. The handlers change it as they advance, and it becomes the start
    // of the error text.
    std::string step = "cannot reach the relay at " + address.url();
    tcp::resolver resolver(context);
    const std::string target = "/" + address.code;
    const std::string line = std::string(hello) + "\n";
    // An IPv6 address needs brackets to set it apart from the port: "::1" with port 7312 becomes
    // "[::1]:7312".
    const std::string host =
        (address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host) +
        ":" + address.port;
    const auto upgrade = [&] {
      step = "the relay at " + address.url() + " refused the WebSocket";
      socket.set_option(websocket::stream_base::decorator(
          [origin = settings.origin](websocket::request_type& request) {
            if (!origin.empty()) request.set(beast::http::field::origin, origin);
          }));
      socket.async_handshake(host, target, [&](error_code shaken) {
        if (shaken) return void(failure = shaken);
        socket.text(true);
        socket.async_write(asio::buffer(line),
                           [&](error_code written, std::size_t) { failure = written; });
      });
    };
    // One deadline, never renewed, for the connect, the handshakes and the hello together: if 3 of
    // 5 seconds have gone by the time TLS starts, 2 are left.
    stream.expires_after(settings.connectTimeout);
    resolver.async_resolve(address.host, address.port, [&](error_code error, auto endpoints) {
      if (error) return void(failure = error);
      stream.async_connect(endpoints, [&](error_code connected, const tcp::endpoint&) {
        if (connected) return void(failure = connected);
        if constexpr (kSecure) {
          // Assumes a certificate failure beforehand; the handshake's handler replaces this text
          // when the error is another one.
          step = "the relay at " + address.url() + " has no certificate this client trusts";
          auto& layer = socket.next_layer();
          // The name the certificate must carry, also sent for the balancer to choose one.
          if (!SSL_set_tlsext_host_name(layer.native_handle(), address.host.c_str())) {
            return void(failure = error_code(static_cast<int>(ERR_get_error()),
                                             asio::error::get_ssl_category()));
          }
          layer.set_verify_callback(asio::ssl::host_name_verification(address.host));
          layer.async_handshake(asio::ssl::stream_base::client, [&](error_code shaken) {
            if (!shaken) return upgrade();
            failure = shaken;
            // Any other failure of the handshake is a relay that answers without TLS.
            const bool untrusted = shaken.category() == asio::error::get_ssl_category() &&
                                   ERR_GET_REASON(static_cast<unsigned long>(shaken.value())) ==
                                       SSL_R_CERTIFICATE_VERIFY_FAILED;
            if (!untrusted) {
              step = "the relay at " + address.url() + " does not speak TLS (wss://); ws:// " +
                     "may reach it";
            }
          });
        } else {
          upgrade();
        }
      });
    });
    // Returns once no handler is left, which is why the handlers above may hold locals by
    // reference. A failed stage starts no further operation and so ends the run.
    context.run();
    // Connected or not, nothing came back in time.
    if (failure == beast::error::timeout) {
      throw RelayError("the relay at " + address.url() + " does not answer");
    }
    if (failure) throw RelayError(step + ": " + failure.message());
    // A context that ran out of work counts as stopped, and the network thread's run would return
    // at once without this.
    context.restart();
    // The connect deadline would otherwise cut off later reads; the WebSocket's own timeout
    // settings take over.
    stream.expires_never();
    socket.read_message_max(settings.largestMessage);
    socket.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  }

  // Each successful read starts the next, which keeps the context supplied with work. After an
  // error none is started, so the network thread can finish.
  void read() override {
    socket.async_read(buffer, [self = self()](error_code error, std::size_t) {
      if (error) {
        if (error == websocket::error::closed) {
          const auto& why = self->socket.reason();
          self->finish("the relay closed the connection: " +
                       (why.reason.empty() ? std::string("no reason given")
                                           : std::string(why.reason.c_str())));
        } else {
          self->finish("the connection to the relay was lost: " + error.message());
        }
        return;
      }
      const auto data = self->buffer.cdata();
      self->received(std::string_view(static_cast<const char*>(data.data()), data.size()));
      // The next read appends to the buffer, so a message left in it would be delivered again.
      self->buffer.consume(self->buffer.size());
      self->read();
    });
  }

  // Keeps one write in flight, as the stream requires. With A and B queued, B's call returns
  // early, and A's completion removes A and sends B. The close waits until the queue is empty.
  void write() override {
    if (writing) return;
    if (outgoing.empty()) {
      if (closeWhenSent) {
        closeWhenSent = false;
        socket.async_close(websocket::close_code::normal,
                           [self = self()](error_code) { self->finish("closed"); });
      }
      return;
    }
    writing = true;
    socket.text(true);
    // The buffer only points at the front string, which must stay in the queue until the handler
    // removes it; adding to the back of a deque does not move it.
    socket.async_write(asio::buffer(outgoing.front()),
                       [self = self()](error_code error, std::size_t) {
                         self->writing = false;
                         self->outgoing.pop_front();
                         if (!error) self->write();
                       });
  }

  void drop() override {
    auto& raw = beast::get_lowest_layer(socket).socket();
    // A repeated drop, such as abort followed by the destructor, does nothing.
    if (!raw.is_open()) return;
    // No lingering: the relay sees the connection reset, as when a program is killed.
    error_code ignored;
    raw.set_option(asio::socket_base::linger(true, 0), ignored);
    raw.close(ignored);
    finish("dropped");
  }
};

template <bool kSecure>
std::shared_ptr<RelayClient::Connection> openLink(const RelayAddress& address,
                                                  std::string_view hello,
                                                  const ClientSettings& settings) {
  // The link must already be owned by a shared_ptr when read starts, because self() depends on it.
  auto link = std::make_shared<Link<kSecure>>();
  link->open(address, hello, settings);
  link->read();
  return link;
}

}  // namespace

RelayClient::RelayClient(const RelayAddress& address, std::string_view hello,
                         ClientSettings settings)
    : connection_(address.secure ? openLink<true>(address, hello, settings)
                                 : openLink<false>(address, hello, settings)) {
  // Started after the first read is pending, since run would return at once with nothing to do.
  thread_ = std::thread([connection = connection_] { connection->context.run(); });
}

// The abort ends the pending read; without it the join would wait for as long as the connection
// lasts. Must not run on the network thread, which cannot join itself.
RelayClient::~RelayClient() {
  abort();
  if (thread_.joinable()) thread_.join();
}

// {"a", "b"} goes out as the single message "a\nb\n". It returns before anything is written.
void RelayClient::send(const std::vector<std::string>& lines) {
  std::string message;
  for (const auto& line : lines) message += line + "\n";
  asio::post(connection_->context, [connection = connection_, message = std::move(message)] {
    connection->outgoing.push_back(message);
    connection->write();
  });
}

// Lines that came before the end are still handed out after it, in order.
std::optional<std::string> RelayClient::nextLine(std::chrono::milliseconds wait) {
  std::unique_lock lock(connection_->mutex);
  connection_->arrived.wait_for(lock, wait,
                                [&] { return !connection_->lines.empty() || connection_->over; });
  if (connection_->lines.empty()) return std::nullopt;
  std::string line = std::move(connection_->lines.front());
  connection_->lines.pop_front();
  return line;
}

void RelayClient::onArrival(std::function<void()> arrived) {
  std::lock_guard lock(connection_->hookMutex);
  connection_->arrivalHook = std::move(arrived);
}

bool RelayClient::ended() {
  std::lock_guard lock(connection_->mutex);
  return connection_->over && connection_->lines.empty();
}

// Empty until the connection has ended.
std::string RelayClient::endReason() {
  std::lock_guard lock(connection_->mutex);
  return connection_->reason;
}

void RelayClient::close() {
  // After every line already sent.
  asio::post(connection_->context, [connection = connection_] {
    connection->closeWhenSent = true;
    connection->write();
  });
  // Gives up after two seconds even if the end has not come. On the network thread this would hold
  // up the very handler it waits for.
  std::unique_lock lock(connection_->mutex);
  connection_->arrived.wait_for(lock, std::chrono::seconds(2), [&] { return connection_->over; });
}

void RelayClient::abort() {
  // Posted because the socket may only be touched on the network thread.
  asio::post(connection_->context, [connection = connection_] { connection->drop(); });
  if (thread_.joinable()) {
    std::unique_lock lock(connection_->mutex);
    connection_->arrived.wait_for(lock, std::chrono::seconds(2), [&] { return connection_->over; });
  }
}

}  // namespace zeva::net
