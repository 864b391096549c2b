#pragma once

#include <memory>

#include "app/options.h"
#include "backends/net/relay_link.h"

namespace zeva {

// The page's side of a network game, through the browser's WebSocket: a host draws its
// room's code (again while the code is taken) and tells the page the code; a guest keeps
// his seat token in the browser, so that the same link takes the seat back. A match
// (--match) hosts a public room, unless a stranger's room waits: then `options` become a
// join of that room and the link is its seat. Throws NetworkError with one line.
std::unique_ptr<RelayLink> connectPageToRoom(Options& options);

}  // namespace zeva
