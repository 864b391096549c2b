#pragma once

// The relay's rooms, free of sockets: connections come and go, send messages and are
// asked for the bytes they should send next. What the network must do besides (wake a
// connection that has bytes to send, close one) comes out as notices. The relay and the
// fuzzer drive it the same way.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/limits.h"
#include "net/protocol.h"
#include "server/directory.h"
#include "server/stream.h"

namespace zeva::relay {

// Above 0: a room's host or guest of 0 is nobody.
using ConnectionId = std::uint64_t;

// Bytes for one connection to send as one message: its own lines, or a slice of its
// room's stream (kept alive while it is written).
class Chunk {
 public:
  static Chunk own(std::string lines);
  static Chunk slice(std::shared_ptr<const Stream> stream, std::string_view bytes);
  std::string_view bytes() const { return stream_ ? slice_ : std::string_view(own_); }

 private:
  std::string own_;
  std::shared_ptr<const Stream> stream_;
  std::string_view slice_;
};

struct Notice {
  enum class Kind {
    kWake,   // the connection has bytes to send
    kClose,  // send what it has, then close with the reason
    kDrop,   // close at once, sending nothing more
  };
  Kind kind;
  ConnectionId id;
  std::string reason;
};

class Rooms {
 public:
  // `drawToken` gives a fresh seat token; the relay draws from the system's random source.
  // Public rooms are offered in `directory`; without one, in a directory of this relay's own.
  Rooms(net::Limits limits, std::function<std::string()> drawToken,
        std::shared_ptr<Directory> directory = {});
  // The directory holds a view of these rooms.
  Rooms(const Rooms&) = delete;
  Rooms& operator=(const Rooms&) = delete;

  // A connection that asks for room `code` (taken from its URL) from `address`. When a
  // limit refuses it, it is told so and closed (through notices) and counts no further.
  void connect(ConnectionId id, std::string_view code, std::string_view address, double now);
  // A message from the connection; `text` is false for a binary one, which is refused.
  void receive(ConnectionId id, std::string_view message, double now, bool text = true);
  // The connection is gone (closed by either side, or dropped).
  void disconnect(ConnectionId id);
  // A connection that has not said hello by now is refused.
  void helloExpired(ConnectionId id);
  // The bytes the connection should send next, taken from it; nothing when it is up to date.
  std::optional<Chunk> next(ConnectionId id);
  std::vector<Notice> takeNotices();
  // Forgets the addresses that have no connections and no recent ones; lets the
  // directory's claims and entries run out.
  void sweep(double now);

  // The connection's role once its hello is taken ("host", "guest", "watcher"), else "".
  std::string_view roleOf(ConnectionId id) const;
  struct Census {
    std::size_t awaitingHello = 0, hosts = 0, guests = 0, watchers = 0;
    std::size_t streamBytes = 0;  // kept in every room's stream
  };
  Census census() const;

  std::size_t roomCount() const { return rooms_.size(); }
  std::size_t connectionCount() const { return connections_.size(); }
  std::size_t addressCount() const { return addresses_.size(); }

 private:
  enum class State { kAwaitingHello, kHost, kGuest, kWatcher, kEnded };
  struct Connection {
    std::string address;
    std::string code;
    State state = State::kAwaitingHello;
    std::string own;           // its own lines waiting to be sent
    std::size_t cursor = 0;    // a guest's or watcher's next byte of the stream
    std::size_t joinedAt = 0;  // the stream's size when it joined
    double keyAllowance = 0;
    double keyTime = 0;
  };
  struct Room {
    ConnectionId host = 0;  // 0 once the host has left
    std::string hostAddress;
    std::shared_ptr<Stream> stream = std::make_shared<Stream>();
    ConnectionId guest = 0;
    std::string seatToken;  // empty until the seat is first taken
    std::vector<ConnectionId> watchers;
    std::string_view hostGone = net::kHostLeft;  // the followers' last line
    bool isPublic = false;     // offered to strangers in the directory
    bool guestPlayed = false;  // its guest has sent a key
  };
  struct Address {
    std::size_t connections = 0;
    std::size_t rooms = 0;
    double allowance = 0;
    double time = 0;
  };

  void refuse(ConnectionId id, Connection& connection, std::string_view reason);
  void end(ConnectionId id, Connection& connection, Notice::Kind kind, std::string_view reason);
  void hello(ConnectionId id, Connection& connection, std::string_view line, double now);
  void openRoom(ConnectionId id, Connection& connection, bool isPublic);
  void match(ConnectionId id, Connection& connection);
  void watchAny(ConnectionId id, Connection& connection);
  void watch(ConnectionId id, Connection& connection);
  bool waitsForGuest(const std::string& code) const;
  // Tells the directory, which may be out of reach: a stale entry costs a matcher a try.
  void tellDirectory(void (Directory::*change)(const std::string&), const std::string& code);
  void hostLines(ConnectionId id, Connection& connection, std::string_view message);
  void guestLine(ConnectionId id, Connection& connection, std::string_view line, double now);
  void tell(ConnectionId id, std::string_view line);
  void leave(ConnectionId id, Connection& connection);
  void forgetIfDone(const std::string& code);
  std::vector<ConnectionId> followers(const Room& room) const;

  net::Limits limits_;
  std::function<std::string()> drawToken_;
  std::unordered_map<ConnectionId, Connection> connections_;
  std::map<std::string, Room, std::less<>> rooms_;
  std::map<std::string, Address, std::less<>> addresses_;
  std::vector<Notice> notices_;
  std::shared_ptr<Directory> directory_;
  double clock_ = 0;  // the latest time given, the clock of a directory of its own
};

}  // namespace zeva::relay
