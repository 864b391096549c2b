#include "web/network.h"

#include <chrono>
#include <cstdlib>
#include <string>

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

std::string seatToken(const std::string& code) {
  char* kept = zeva_bridge_seat_token(code.c_str());
  std::string token(kept);
  std::free(kept);
  return net::isSeatToken(token) ? token : std::string();
}

std::unique_ptr<RelayLink> joinOrWatch(const net::RelayAddress& address, bool guest) {
  const std::string token = guest ? seatToken(address.code) : std::string();
  auto link = std::make_unique<WebRelayLink>(address.url(),
                                             guest ? net::joinHello(token) : net::watchHello());
  const auto words = helloAnswer(*link, guest ? "joined" : "watching", kHelloAnswerWait);
  if (guest && words.size() == 3 && net::isSeatToken(words[2])) {
    zeva_bridge_keep_seat_token(address.code.c_str(), words[2].c_str());
  }
  return link;
}

}  // namespace

std::unique_ptr<RelayLink> connectPageToRoom(Options& options) {
  using Network = Options::Network;
  if (options.relayUrl.empty()) {
    throw NetworkError("the page plays over the network only at a relay's address");
  }
  net::RelayAddress address = net::readRelayAddress(options.relayUrl);
  if (options.network != Network::Host) {
    const bool guest = options.network == Network::Join;
    auto link = joinOrWatch(address, guest);
    zeva_bridge_room(address.code.c_str(), guest ? "join" : "watch");
    return link;
  }
  for (int draw = 0; draw < net::kRoomCodeDraws; ++draw) {
    // The browser's random source, through the same drawing as the native host's.
    address.code = net::drawCode(net::kRoomCodeLength, zeva_bridge_random);
    auto link = std::make_unique<WebRelayLink>(
        address.url(), options.match ? net::matchHello() : net::hostHello());
    try {
      if (!options.match) {
        helloAnswer(*link, "room", kHelloAnswerWait);
      } else if (const auto code = matchAnswer(*link, kHelloAnswerWait)) {
        net::RelayAddress stranger = address;
        stranger.code = *code;
        std::unique_ptr<RelayLink> seat;
        try {
          seat = joinOrWatch(stranger, true);
        } catch (const NetworkError& error) {
          // A stale entry (its room gone by now) costs one more try.
          if (std::string(error.what()).ends_with(net::reason::kNoRoom)) continue;
          throw;
        }
        // The host's stream brings the settings and the other soldier's keys.
        Options guest;
        guest.network = Network::Join;
        guest.relayUrl = stranger.url();
        guest.recordPath = options.recordPath;
        options = guest;
        zeva_bridge_room(stranger.code.c_str(), "matched");
        return seat;
      }
    } catch (const NetworkError& error) {
      if (std::string(error.what()).ends_with(net::reason::kCodeTaken)) continue;
      throw;
    }
    zeva_bridge_room(address.code.c_str(), options.match ? "public" : "host");
    return link;
  }
  throw NetworkError("the relay refused every room code drawn");
}

}  // namespace zeva
