#pragma once

#include <ostream>
#include <string>

#include "app/options.h"
#include "backends/net/relay_link.h"

namespace zeva {

// The room a connection found: its code, and whether a match took a seat in a stranger's
// room, which a join of that room then plays with the link given.
struct RoomConnection {
  std::string code;
  bool matched = false;
};

// The native side of a network game as a module of its own (zeva-network.so), loaded
// only for --host, --join and --watch, so that any other run maps neither its TLS
// libraries nor its sockets. Its one entry point connects to the room (see
// network_loader.h) and hands the link over (delete it as a RelayLink); it throws
// NetworkError with one line.
using ConnectToRoom = RelayLink* (*)(const Options& options, std::ostream& out,
                                     RoomConnection& room);
inline constexpr const char* kConnectToRoomEntry = "zeva_connect_to_room";

}  // namespace zeva
