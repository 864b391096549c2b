// The network module (zeva-network.so): the WebSocket to the relay's room and the host's
// own relay; see network_loader.h and network_module.h.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/native/network_module.h"
#include "backends/net/room_handshake.h"
#include "net/protocol.h"
#include "net/relay_client.h"
#include "server/relay_server.h"

namespace zeva {

namespace {

using namespace std::chrono_literals;

// The longest that the closing relay goes on asking whether its sockets are gone.
constexpr auto kDeliveryGrace = 5s;

// A relay in this program, for a game on the local network.
struct OwnRelay {
  // The 1 tells the library that a single thread runs the context. Members are destroyed in
  // reverse order, so the server goes before the context it was built on.
  boost::asio::io_context context{1};
  std::unique_ptr<relay::RelayServer> server;
  std::thread thread;
  // The host has gone: the relay goes on until its guest and watchers have the whole
  // stream, or a little while.
  ~OwnRelay() {
    const auto deadline = std::chrono::steady_clock::now() + kDeliveryGrace;
    // Without a server there is nothing to count, and without a running thread the posted question
    // would never be answered and the wait below would not end.
    while (server && thread.joinable() && std::chrono::steady_clock::now() < deadline) {
      std::promise<std::size_t> open;
      // The count is read on the relay's own thread, not on this one, and comes back through the
      // promise. Capturing the promise by reference works because this pass waits for the answer
      // before it leaves the scope.
      boost::asio::post(context, [&] { open.set_value(server->openSockets()); });
      if (open.get_future().get() == 0) break;
      std::this_thread::sleep_for(20ms);
    }
    // Stopping makes run() return, which lets the join finish; destroying a thread that is still
    // joinable would terminate the program.
    context.stop();
    if (thread.joinable()) thread.join();
  }
};

// A link to a room; a host's link to the relay in this program keeps that relay, so that
// the relay stops when the run that owns the link ends, before the program does.
class ClientLink : public RelayLink {
 public:
  ClientLink(std::unique_ptr<net::RelayClient> client, std::shared_ptr<OwnRelay> ownRelay)
      : ownRelay_(std::move(ownRelay)), client_(std::move(client)) {}
  ~ClientLink() override { client_->close(); }
  void send(const std::vector<std::string>& lines) override { client_->send(lines); }
  std::optional<std::string> nextLine(std::chrono::milliseconds wait) override {
    return client_->nextLine(wait);
  }
  bool ended() override { return client_->ended(); }
  std::string endReason() override { return client_->endReason(); }
  void onArrival(std::function<void()> arrived) override { client_->onArrival(std::move(arrived)); }

 private:
  std::shared_ptr<OwnRelay> ownRelay_;  // gone after the client, which is closed first
  std::unique_ptr<net::RelayClient> client_;
};

// An address of this machine that the local network reaches, else loopback.
std::string localAddress() {
  ifaddrs* all = nullptr;
  std::string found = "127.0.0.1";
  // Nothing has been allocated when this call fails, so the early return has no list to free.
  if (getifaddrs(&all) != 0) return found;
  for (const ifaddrs* each = all; each != nullptr; each = each->ifa_next) {
    // An interface can be listed without an address, hence the null test before the family is
    // read. Only IPv4 entries are considered.
    if (each->ifa_addr == nullptr || each->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(each->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    // Loopback is of no use to another machine. The first address that passes is taken; if none
    // does, the loopback default stands.
    if (std::string_view(text).starts_with("127.")) continue;
    found = text;
    break;
  }
  freeifaddrs(all);
  return found;
}

// An empty variable counts as unset. For the code "abc" the result ends in zeva/seat-abc; with
// neither variable set the path is empty, which the two callers below take as nowhere to keep a
// token.
std::filesystem::path seatFile(const std::string& code) {
  std::filesystem::path folder;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
    folder = state;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    folder = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  return folder / "zeva" / ("seat-" + code);
}

std::string readSeatToken(const std::string& code) {
  const auto path = seatFile(code);
  if (path.empty()) return {};
  std::ifstream in(path);
  std::string token;
  std::getline(in, token);
  return token;
}

// Keeping the token is a convenience: a folder or file that cannot be written raises no error, and
// the game goes on. A new token replaces the old one.
void keepSeatToken(const std::string& code, const std::string& token) {
  const auto path = seatFile(code);
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream(path) << token << '\n';
}

// The relay's WebSocket client; a guest's seat tokens in this user's state folder. Every
// link opened keeps `ownRelay`, when there is one.
RelayDoor nativeDoor(const std::string& caFile, std::shared_ptr<OwnRelay> ownRelay = nullptr) {
  return {.open = [caFile, ownRelay](const net::RelayAddress& address,
                                     const std::string& hello) -> std::unique_ptr<RelayLink> {
            net::ClientSettings settings;
            settings.caFile = caFile;
            try {
              return std::make_unique<ClientLink>(
                  std::make_unique<net::RelayClient>(address, hello, settings), ownRelay);
            } catch (const net::RelayError& error) {
              throw NetworkError(error.what());
            }
          },
          .seatToken = readSeatToken,
          .keepSeatToken = keepSeatToken};
}

// A guest whose seat is another's is told so: the relay says the same of it as of a room
// that is not there, but whoever may watch a room learns that it exists anyway.
std::unique_ptr<RelayLink> joinOrWatch(const RelayDoor& door, const net::RelayAddress& address,
                                       Seat seat) {
  try {
    return joinRoom(door, address, seat);
  } catch (const NetworkError& error) {
    if (seat != Seat::kGuest || error.refusal() != net::Refusal::kNoRoom) throw;
    try {
      joinRoom(door, address, Seat::kWatcher);
    } catch (const NetworkError&) {
      throw error;
    }
    throw NetworkError("the seat of room " + address.code + " is taken; zeva --watch " +
                       address.url() + " watches the game");
  }
}

// A relay in this program on the game's port of every interface.
std::shared_ptr<OwnRelay> startOwnRelay() {
  auto own = std::make_shared<OwnRelay>();
  relay::ServerSettings settings;
  const auto port = static_cast<unsigned short>(net::kDefaultPort);
  relay::setLogLevel(relay::LogLevel::kWarning);
  // Every address of both stacks; IPv4 alone where the machine has no IPv6.
  settings.listen = {boost::asio::ip::make_address("::"), port};
  try {
    try {
      own->server = std::make_unique<relay::RelayServer>(own->context, settings);
    } catch (const boost::system::system_error& error) {
      if (error.code() == boost::asio::error::address_in_use) throw;
      settings.listen = {boost::asio::ip::make_address("0.0.0.0"), port};
      own->server = std::make_unique<relay::RelayServer>(own->context, settings);
    }
  } catch (const std::exception& error) {
    throw NetworkError("cannot run a relay on port " + std::to_string(net::kDefaultPort) + ": " +
                       error.what());
  }
  own->thread = std::thread([relay = own.get()] { relay->context.run(); });
  // Standard output carries only addresses.
  std::cerr << "zeva: a relay runs in this program on port " << net::kDefaultPort
            << " of every interface" << std::endl;
  return own;
}

std::unique_ptr<RelayLink> connectToRoom(const Options& options, std::ostream& out,
                                         RoomConnection& room) {
  if (options.network != Options::Network::Host) {
    const net::RelayAddress address = net::readRelayAddress(options.relayUrl);
    room.code = address.code;
    const bool guest = options.network == Options::Network::Join;
    return joinOrWatch(nativeDoor(options.caFile), address, guest ? Seat::kGuest : Seat::kWatcher);
  }
  net::RelayAddress relay;
  std::string shownHost;
  std::shared_ptr<OwnRelay> own;
  if (options.relayUrl.empty()) {
    own = startOwnRelay();
    relay.host = "127.0.0.1";
    relay.port = std::to_string(net::kDefaultPort);
    shownHost = localAddress();
  } else {
    relay = net::readRelayAddress(options.relayUrl);
    shownHost = relay.host.find(':') != std::string::npos ? "[" + relay.host + "]" : relay.host;
  }
  HostedRoom hosted = hostRoom(nativeDoor(options.caFile, own), relay, options.match);
  room = {.code = hosted.address.code, .matched = hosted.matched};
  if (hosted.matched) {
    std::cerr << "zeva: you fly soldier 2 against a stranger in room " << room.code << std::endl;
    return std::move(hosted.link);
  }
  if (options.match) {
    std::cerr << "zeva: waiting for someone; the computer flies soldier 2" << std::endl;
  }
  const std::string authority = shownHost + ":" + relay.port;
  out << (relay.secure ? "wss://" : "ws://") << authority << "/" << room.code << std::endl;
  // The relay in this program serves no page.
  if (!own) {
    out << (relay.secure ? "https://" : "http://") << authority << "/?join=" << room.code
        << std::endl;
  }
  return std::move(hosted.link);
}

}  // namespace

}  // namespace zeva

extern "C" __attribute__((visibility("default"))) zeva::RelayLink* zeva_connect_to_room(
    const zeva::Options& options, std::ostream& out, zeva::RoomConnection& room) {
  return zeva::connectToRoom(options, out, room).release();
}

// The loader casts an untyped pointer to ConnectToRoom, which the compiler cannot check; this line
// stops the build if the two signatures drift apart.
static_assert(std::is_same_v<decltype(&zeva_connect_to_room), zeva::ConnectToRoom>);
