#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "app/native/network_module.h"
#include "app/options.h"
#include "backends/net/relay_link.h"

namespace zeva {

// The native side of a network game: a WebSocket to the relay's room, through the
// network module (zeva-network.so), loaded here on first use. A host draws its room's
// code (again while the code is taken), runs a relay of its own when given no address,
// and prints the join address and the page's link, each alone on a line of `out`; a
// guest keeps his seat token, so that the same command takes the seat back. Throws
// NetworkError with one line, and std::runtime_error with one line when the module is
// missing. `room` is set to the room's code. A match (--match) that has taken a seat in a
// stranger's room gives that seat, and `room` names the room and says it was matched: a
// join of the room plays with the link. A host's relay of its own lives as long as his
// link to it.
std::unique_ptr<RelayLink> connectToRoom(const Options& options, std::ostream& out,
                                         RoomConnection& room);

}  // namespace zeva
