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
#include "net/protocol.h"
#include "net/relay_client.h"
#include "server/relay_server.h"

namespace zeva {

namespace {

using namespace std::chrono_literals;

constexpr auto kDeliveryGrace = 5s;

class ClientLink : public RelayLink {
 public:
  explicit ClientLink(std::unique_ptr<net::RelayClient> client) : client_(std::move(client)) {}
  ~ClientLink() override { client_->close(); }
  void send(const std::vector<std::string>& lines) override { client_->send(lines); }
  std::optional<std::string> nextLine(std::chrono::milliseconds wait) override {
    return client_->nextLine(wait);
  }
  bool ended() override { return client_->ended(); }
  std::string endReason() override { return client_->endReason(); }
  void onArrival(std::function<void()> arrived) override { client_->onArrival(std::move(arrived)); }

 private:
  std::unique_ptr<net::RelayClient> client_;
};

// A relay in this program, for a game on the local network.
struct OwnRelay {
  boost::asio::io_context context{1};
  std::unique_ptr<relay::RelayServer> server;
  std::thread thread;
  // The host has gone: the relay goes on until its guest and watchers have the whole
  // stream, or a little while.
  ~OwnRelay() {
    const auto deadline = std::chrono::steady_clock::now() + kDeliveryGrace;
    while (server && thread.joinable() && std::chrono::steady_clock::now() < deadline) {
      std::promise<std::size_t> open;
      boost::asio::post(context, [&] { open.set_value(server->openSockets()); });
      if (open.get_future().get() == 0) break;
      std::this_thread::sleep_for(20ms);
    }
    context.stop();
    if (thread.joinable()) thread.join();
  }
};

// An address of this machine that the local network reaches, else loopback.
std::string localAddress() {
  ifaddrs* all = nullptr;
  std::string found = "127.0.0.1";
  if (getifaddrs(&all) != 0) return found;
  for (const ifaddrs* each = all; each != nullptr; each = each->ifa_next) {
    if (each->ifa_addr == nullptr || each->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(each->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    if (std::string_view(text).starts_with("127.")) continue;
    found = text;
    break;
  }
  freeifaddrs(all);
  return found;
}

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
  return net::isSeatToken(token) ? token : std::string();
}

void keepSeatToken(const std::string& code, const std::string& token) {
  const auto path = seatFile(code);
  if (path.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream(path) << token << '\n';
}

std::unique_ptr<net::RelayClient> open(const net::RelayAddress& address, const std::string& hello,
                                       const std::string& caFile) {
  net::ClientSettings settings;
  settings.caFile = caFile;
  try {
    return std::make_unique<net::RelayClient>(address, hello, settings);
  } catch (const net::RelayError& error) {
    throw NetworkError(error.what());
  }
}

bool roomIsWatchable(const net::RelayAddress& address, const std::string& caFile) {
  try {
    ClientLink watcher(open(address, net::watchHello(), caFile));
    helloAnswer(watcher, "watching", kHelloAnswerWait);
    return true;
  } catch (const NetworkError&) {
    return false;
  }
}

std::unique_ptr<RelayLink> joinOrWatch(const net::RelayAddress& address, bool guest,
                                       const std::string& caFile) {
  const std::string token = guest ? readSeatToken(address.code) : std::string();
  auto link = std::make_unique<ClientLink>(
      open(address, guest ? net::joinHello(token) : net::watchHello(), caFile));
  std::vector<std::string> words;
  try {
    words = helloAnswer(*link, guest ? "joined" : "watching", kHelloAnswerWait);
  } catch (const NetworkError& error) {
    // The relay says the same of a room whose seat is another's; whoever may watch a
    // room learns that it exists anyway.
    if (!guest || !std::string(error.what()).ends_with(net::reason::kNoRoom)) throw;
    if (!roomIsWatchable(address, caFile)) throw;
    throw NetworkError("the seat of room " + address.code + " is taken; zeva --watch " +
                       address.url() + " watches the game");
  }
  if (guest && words.size() == 3 && net::isSeatToken(words[2])) {
    keepSeatToken(address.code, words[2]);
  }
  return link;
}

std::unique_ptr<RelayLink> connectToRoom(const Options& options, std::ostream& out,
                                         std::string& room) {
  using Network = Options::Network;
  // The seat a match took in a stranger's room, until the game asks for it.
  static std::unique_ptr<RelayLink> matchedSeat;
  static std::string matchedRoom;
  if (options.network != Network::Host) {
    net::RelayAddress address = net::readRelayAddress(options.relayUrl);
    room = address.code;
    const bool guest = options.network == Network::Join;
    if (guest && matchedSeat && matchedRoom == address.code) return std::move(matchedSeat);
    return joinOrWatch(address, guest, options.caFile);
  }
  net::RelayAddress address;
  std::string shownHost;
  static std::unique_ptr<OwnRelay> own;
  if (options.relayUrl.empty()) {
    own = std::make_unique<OwnRelay>();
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
    address.host = "127.0.0.1";
    address.port = std::to_string(net::kDefaultPort);
    shownHost = localAddress();
    // Standard output carries only addresses.
    std::cerr << "zeva: a relay runs in this program on port " << net::kDefaultPort
              << " of every interface" << std::endl;
  } else {
    address = net::readRelayAddress(options.relayUrl);
    shownHost =
        address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  }
  for (int draw = 0; draw < net::kRoomCodeDraws; ++draw) {
    address.code = net::drawRoomCode();
    auto link = std::make_unique<ClientLink>(
        open(address, options.match ? net::matchHello() : net::hostHello(), options.caFile));
    try {
      if (!options.match) {
        helloAnswer(*link, "room", kHelloAnswerWait);
      } else if (const auto code = matchAnswer(*link, kHelloAnswerWait)) {
        // A stale entry (its room gone by now) costs one more try.
        net::RelayAddress stranger = address;
        stranger.code = *code;
        try {
          matchedSeat = joinOrWatch(stranger, true, options.caFile);
        } catch (const NetworkError& error) {
          if (std::string(error.what()).ends_with(net::reason::kNoRoom)) continue;
          throw;
        }
        room = matchedRoom = *code;
        std::cerr << "zeva: you fly soldier 2 against a stranger in room " << room << std::endl;
        return nullptr;
      }
    } catch (const NetworkError& error) {
      if (std::string(error.what()).ends_with(net::reason::kCodeTaken)) continue;
      throw;
    }
    room = address.code;
    if (options.match) {
      std::cerr << "zeva: waiting for someone; the computer flies soldier 2" << std::endl;
    }
    const std::string authority = shownHost + ":" + address.port;
    out << (address.secure ? "wss://" : "ws://") << authority << "/" << room << std::endl;
    // The relay in this program serves no page.
    if (!own) {
      out << (address.secure ? "https://" : "http://") << authority << "/?join=" << room
          << std::endl;
    }
    return link;
  }
  throw NetworkError("the relay refused every room code drawn");
}

}  // namespace

}  // namespace zeva

extern "C" __attribute__((visibility("default"))) zeva::RelayLink* zeva_connect_to_room(
    const zeva::Options& options, std::ostream& out, std::string& room) {
  return zeva::connectToRoom(options, out, room).release();
}

static_assert(std::is_same_v<decltype(&zeva_connect_to_room), zeva::ConnectToRoom>);
