/*
 * Connects the page to a relay room as the options ask. Joining and watching go straight to the
 * room in the address, while hosting may end as a join when a match is found. Either way the link
 * comes through the door made by pageDoor, and the page is told the code and role only once there
 * is a link.
 */
#include "web/network.h"

#include <cstdlib>
#include <string>

#include "backends/net/room_handshake.h"
#include "backends/web/web_relay.h"
#include "net/protocol.h"

// The page's side, in backends/web/bridge.js.
extern "C" {
unsigned zeva_bridge_random();
char* zeva_bridge_seat_token(const char* code);  // malloc'ed
void zeva_bridge_keep_seat_token(const char* code, const char* token);
void zeva_bridge_room(const char* code, const char* role);
}

namespace zeva {

namespace {

// The browser's WebSocket, its random source, and a guest's seat tokens in the browser.
RelayDoor pageDoor() {
  return {.open = [](const net::RelayAddress& address,
                     const std::string& hello) -> std::unique_ptr<RelayLink> {
            return std::make_unique<WebRelayLink>(address.url(), hello);
          },
          .seatToken =
              [](const std::string& code) {
                char* kept = zeva_bridge_seat_token(code.c_str());
                std::string token(kept);
                // The buffer is this side's to free, and only after the copy above.
                std::free(kept);
                return token;
              },
          .keepSeatToken =
              [](const std::string& code, const std::string& token) {
                zeva_bridge_keep_seat_token(code.c_str(), token.c_str());
              },
          .randomNumber = zeva_bridge_random};
}

}  // namespace

std::unique_ptr<RelayLink> connectPageToRoom(Options& options) {
  using Network = Options::Network;
  if (options.relayUrl.empty()) {
    throw NetworkError("the page plays over the network only at a relay's address");
  }
  const net::RelayAddress address = net::readRelayAddress(options.relayUrl);
  if (options.network != Network::Host) {
    // Whatever is neither Host nor Join goes in as a watcher.
    const bool guest = options.network == Network::Join;
    auto link = joinRoom(pageDoor(), address, guest ? Seat::kGuest : Seat::kWatcher);
    zeva_bridge_room(address.code.c_str(), guest ? "join" : "watch");
    return link;
  }
  HostedRoom hosted = hostRoom(pageDoor(), address, options.match);
  if (hosted.matched) {
    // The host's stream brings the settings and the other soldier's keys.
    Options guest;
    guest.network = Network::Join;
    guest.relayUrl = hosted.address.url();
    guest.recordPath = options.recordPath;
    // Replaces the caller's options whole: apart from the three fields set above, each goes back
    // to its default.
    options = guest;
    zeva_bridge_room(hosted.address.code.c_str(), "matched");
  } else {
    zeva_bridge_room(hosted.address.code.c_str(), options.match ? "public" : "host");
  }
  // The link is a member of hosted, not a local variable, so it is not moved out without
  // std::move.
  return std::move(hosted.link);
}

}  // namespace zeva
