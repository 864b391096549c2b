#pragma once

#include <functional>
#include <memory>
#include <string>

#include "backends/net/relay_link.h"
#include "net/protocol.h"

namespace zeva {

// How a front end reaches a relay: the native program through its WebSocket client, the
// page through the browser's. The handshake itself is the same for both.
struct RelayDoor {
  // A link to the relay at `address` that has sent `hello`; NetworkError when the relay
  // cannot be reached.
  std::function<std::unique_ptr<RelayLink>(const net::RelayAddress& address,
                                           const std::string& hello)>
      open;
  // The seat token kept for a room (anything but a token is taken as none), and keeping
  // the one a join was given, so that the same join takes the seat back.
  std::function<std::string(const std::string& code)> seatToken;
  std::function<void(const std::string& code, const std::string& token)> keepSeatToken;
  // Uniform 32-bit numbers, for room codes.
  std::function<unsigned()> randomNumber = net::systemRandomNumber;
};

enum class Seat { kGuest, kWatcher };

// A guest's or a watcher's link to the room at `address` once the relay has let it in; a
// guest's seat token is kept. NetworkError when the relay refuses, carrying its reason.
std::unique_ptr<RelayLink> joinRoom(const RelayDoor& door, const net::RelayAddress& address,
                                    Seat seat);

// A host's room at the relay `relay`, its code drawn again while the drawn one is taken. A
// match (`match`) takes a stranger's waiting room as his guest, or else opens a public room
// as a host does.
struct HostedRoom {
  std::unique_ptr<RelayLink> link;
  net::RelayAddress address;  // the room's, with its code: a stranger's once matched
  bool matched = false;       // a stranger's room, whose seat the link is
};
HostedRoom hostRoom(const RelayDoor& door, const net::RelayAddress& relay, bool match);

}  // namespace zeva
