// The relay's rooms driven by a script of connections and lines, one step a line:
//   N+        connection N (0-7) opens (6 and 7 ask for another room, 5 from another address)
//   N-        connection N goes away
//   N:TEXT    connection N sends TEXT as a message of one line
//   N;TEXT    the same without the newline (half a line)
//   N*K:TEXT  TEXT K times (1-9) in one message
//   N!        connection N's time to say hello runs out
//   N~        connection N stops reading, or reads again
//   t / T     a tenth of a second / ten seconds pass
//   s         the relay forgets idle addresses
// Whatever comes: every follower's stream is a prefix of its host's, the host hears only
// the relay's notices and key lines, a refusal is one line, and everything is forgotten
// once everyone has gone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_checks.h"
#include "server/rooms.h"

namespace {

using zeva::fuzz::require;
using zeva::relay::ConnectionId;
using zeva::relay::Notice;

constexpr std::size_t kConnections = 8;
constexpr std::array<std::string_view, 2> kCodes = {"23456Z", "ABCDEF"};
constexpr std::size_t kMostSteps = 20000;

struct Peer {
  bool open = false;
  bool reading = true;
  bool ended = false;
  std::string received;
  std::string sentAfterHello;  // its lines after its hello
  bool greeted = false;
  bool answered = false;
  // Its hello asks to host and this step may see the relay accept it.
  bool askedToHost = false;
  // A host's lines once it has its room; a follower's host's.
  std::shared_ptr<std::string> hostLines;
  bool hosting = false;
};

// The relay's ids start at 1: 0 stands for nobody.
ConnectionId idOf(std::size_t peer) { return peer + 1; }

std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zeva;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  net::Limits limits;
  limits.longestLine = 64;
  limits.largestMessage = 256;
  limits.streamBytes = 4096;
  limits.queueBytes = 512;
  limits.watchersPerRoom = 3;
  limits.connectionsPerAddress = 6;
  limits.roomsPerAddress = 1;
  unsigned tokens = 0;
  relay::Rooms rooms(limits, [&] {
    ++tokens;
    return std::string(net::kSeatTokenLength - 1, 'A') +
           net::kRoomCodeAlphabet[tokens % net::kRoomCodeAlphabet.size()];
  });
  std::array<Peer, kConnections> peers;
  // The lines of each room's latest host, from when the relay accepted its hello.
  std::map<std::string, std::shared_ptr<std::string>, std::less<>> hosts;
  double now = 100;

  const auto settle = [&] {
    for (int round = 0; round < 64; ++round) {
      for (const auto& notice : rooms.takeNotices()) {
        require(notice.id >= 1 && notice.id <= kConnections && peers[notice.id - 1].open,
                "a notice is for an open connection");
        if (notice.kind != Notice::Kind::kWake) peers[notice.id - 1].ended = true;
        if (notice.kind == Notice::Kind::kDrop) peers[notice.id - 1].reading = false;
      }
      bool moved = false;
      for (ConnectionId id = 0; id < kConnections; ++id) {
        Peer& peer = peers[id];
        if (!peer.open || !peer.reading) continue;
        while (auto chunk = rooms.next(idOf(id))) {
          const auto bytes = chunk->bytes();
          require(!bytes.empty() && bytes.back() == '\n', "a chunk is whole lines");
          require(bytes.size() <= net::kLargestRelayMessage, "a chunk fits a relay message");
          peer.received += bytes;
          moved = true;
        }
      }
      if (!moved) return;
    }
  };

  std::size_t steps = 0;
  for (std::size_t at = 0; at < script.size() && steps < kMostSteps; ++steps) {
    std::size_t end = script.find('\n', at);
    if (end == std::string_view::npos) end = script.size();
    const std::string_view line = script.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (line == "t") now += 0.1;
    if (line == "T") now += 10;
    if (line == "s") rooms.sweep(now);
    if (line.size() < 2 || line[0] < '0' || line[0] >= '0' + static_cast<int>(kConnections)) {
      continue;
    }
    const ConnectionId id = static_cast<ConnectionId>(line[0] - '0');
    Peer& peer = peers[id];
    const char command = line[1];
    if (command == '+' && !peer.open) {
      peer = Peer{};
      peer.open = true;
      rooms.connect(idOf(id), kCodes[id >= 6 ? 1 : 0], id == 5 ? "::1" : "127.0.0.1", now);
    } else if (!peer.open) {
      continue;
    } else if (command == '-') {
      rooms.disconnect(idOf(id));
      peer.open = false;
    } else if (command == '!') {
      rooms.helloExpired(idOf(id));
    } else if (command == '~') {
      peer.reading = !peer.reading;
    } else if (command == ':' || command == ';' || command == '*') {
      std::string message;
      std::string_view text = line.substr(2);
      std::size_t times = 1;
      if (command == '*' && text.size() >= 2 && text[0] >= '1' && text[0] <= '9' &&
          text[1] == ':') {
        times = static_cast<std::size_t>(text[0] - '0');
        text.remove_prefix(2);
      }
      for (std::size_t i = 0; i < times; ++i) {
        message += text;
        if (command != ';') message += '\n';
      }
      // A host's lines after its hello, to compare its followers' streams with.
      if (peer.greeted) {
        peer.sentAfterHello += message;
        // Only the host's own lines make the stream; a follower's are its own fault.
        if (peer.hosting) *peer.hostLines += message;
      } else if (!message.empty()) {
        const std::size_t newline = message.find('\n');
        if (newline != std::string::npos) {
          peer.greeted = true;
          peer.sentAfterHello += message.substr(newline + 1);
          const auto reading = net::readHello(std::string_view(message).substr(0, newline));
          // A matcher who finds no waiting room hosts a public one.
          peer.askedToHost = reading.hello && (reading.hello->role == net::Role::kHost ||
                                               reading.hello->role == net::Role::kMatcher);
        }
      }
      rooms.receive(idOf(id), message, now);
    }
    settle();

    // A host has its room once the relay accepts its hello, whether or not it reads the
    // answer: refused, it would have been closed in this step (a fresh room holds all of
    // one message).
    if (peer.askedToHost) {
      peer.askedToHost = false;
      if (!peer.ended && rooms.roleOf(idOf(id)) == "host") {
        peer.hostLines = std::make_shared<std::string>(peer.sentAfterHello);
        peer.hosting = true;
        hosts[std::string(kCodes[id >= 6 ? 1 : 0])] = peer.hostLines;
      }
    }

    for (auto& reader : peers) {
      if (reader.answered || reader.received.empty()) continue;
      reader.answered = true;
      const std::string_view answer = firstLine(reader.received);
      const std::string code(answer.substr(answer.find(' ') + 1, net::kRoomCodeLength));
      if (answer.starts_with("room ")) {
        require(reader.hosting, "a host's answer follows a hello the relay accepted");
      } else if (!answer.starts_with("refused ") && !net::readMatchAnswer(answer) &&
                 !net::readWatchAnswer(answer)) {
        require(hosts.contains(code), "a follower's room had a host");
        reader.hostLines = hosts[code];
      }
    }
  }

  for (ConnectionId id = 0; id < kConnections; ++id) {
    const Peer& peer = peers[id];
    std::string_view received = peer.received;
    const std::string_view answer = firstLine(received);
    if (answer.empty() && received.empty()) continue;
    require(net::readAnswer(answer).has_value(), "the first line a client hears is an answer");
    received.remove_prefix(std::min(received.size(), answer.size() + 1));
    if (answer.starts_with("refused ") || net::readMatchAnswer(answer) ||
        net::readWatchAnswer(answer)) {
      require(received.empty(), "a refusal or a room elsewhere is the only line");
    } else if (answer.starts_with("room ")) {
      for (std::size_t from = 0; from < received.size();) {
        const std::size_t newline = received.find('\n', from);
        const std::string_view told = received.substr(from, newline - from);
        require(told == net::kGuestJoined || told == net::kGuestLeft || net::readKeyLine(told),
                "a host hears only notices and keys");
        from = newline + 1;
      }
    } else if (answer.starts_with("joined ") || answer.starts_with("watching ")) {
      std::string_view stream = received;
      // The relay's last word: the host has gone, or the stream is full.
      for (const std::string_view last : {net::kHostLeft, net::kStreamFull}) {
        if (stream.ends_with(std::string(last) + "\n")) {
          stream.remove_suffix(last.size() + 1);
          break;
        }
      }
      require(peer.hostLines && std::string_view(*peer.hostLines).starts_with(stream),
              "a follower's stream is a prefix of its host's lines");
    } else {
      require(false, "the first line is an answer");
    }
  }

  for (ConnectionId id = 0; id < kConnections; ++id) {
    if (peers[id].open) rooms.disconnect(idOf(id));
  }
  rooms.takeNotices();
  require(rooms.roomCount() == 0, "rooms are forgotten when everyone has gone");
  require(rooms.connectionCount() == 0, "connections are forgotten");
  rooms.sweep(now + 3600);
  require(rooms.addressCount() == 0, "addresses are forgotten");
  return 0;
}
