// Strangers matching, over loopback, against zeva-server relays of its own: with one
// relay its directory is in memory; with more, they share a redis-server it starts. Each
// worker, from a loopback address of its own, says `zeva 1 match` at a fresh code: given
// `room CODE` it waits for its guest; given `match CODE` it joins CODE at the relay that
// holds it (as the balancer would send it). Reports matches a second, the matcher's time
// from its first connect to `joined` (median, p99), stale entries, rooms handed to two,
// and hosts that waited in vain. Exits 1 when a seat was given twice or a host was lost.
//   match_load --server PATH [--relays N] [--workers W] [--seconds S]
//              [--balancer PORT --first-port PORT]
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/relay/load_tools.h"
#include "net/protocol.h"
#include "tests/server/redis_process.h"
#include "tests/server/relay_process.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// A host that has no guest by then has waited in vain.
constexpr auto kGuestWithin = std::chrono::seconds(5);
constexpr auto kBriefWait = std::chrono::milliseconds(100);
constexpr auto kBalancerRise = std::chrono::seconds(3);

struct Settings {
  std::string server;
  std::size_t relays = 1;
  std::size_t workers = 16;
  double seconds = 5;
  // Through a balancer on this port, which sends /CODE to the relays on their fixed ports
  // from --first-port on (the shipped HAProxy configuration, for instance).
  std::string balancer;
  unsigned firstPort = 0;
};

// One WebSocket from a loopback address of the worker's own, in blocking calls.
class Socket {
 public:
  Socket(asio::io_context& context, const std::string& from, const std::string& port,
         const std::string& code)
      : socket_(context) {
    auto& lowest = beast::get_lowest_layer(socket_).socket();
    lowest.open(tcp::v4());
    // The port is chosen at the connect, not by a slow search at the bind.
    const int late = 1;
    setsockopt(lowest.native_handle(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
    lowest.bind({asio::ip::make_address(from), 0});
    lowest.connect(
        {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::stoi(port))});
    lowest.set_option(tcp::no_delay(true));
    socket_.handshake("127.0.0.1:" + port, "/" + code);
    socket_.text(true);
  }
  void send(const std::string& line) { socket_.write(asio::buffer(line + "\n")); }
  // The next line, or "" once the connection has ended.
  std::string line() {
    while (lines_.empty()) {
      beast::flat_buffer buffer;
      beast::error_code error;
      socket_.read(buffer, error);
      if (error) return "";
      const std::string text = beast::buffers_to_string(buffer.data());
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines_.push_back(text.substr(at, end - at));
        at = end + 1;
      }
    }
    std::string first = lines_.front();
    lines_.erase(lines_.begin());
    return first;
  }
  // Waits for a line, at most until the deadline; "" when none came (the socket is then
  // closed).
  std::string lineBefore(asio::io_context& context, Clock::duration within) {
    if (!lines_.empty()) return line();
    beast::flat_buffer buffer;
    beast::error_code failed;
    beast::get_lowest_layer(socket_).expires_after(within);
    socket_.async_read(buffer, [&](beast::error_code error, std::size_t) { failed = error; });
    context.restart();
    context.run();
    if (failed) return "";
    const std::string text = beast::buffers_to_string(buffer.data());
    return text.substr(0, text.find('\n'));
  }
  void close() {
    beast::error_code ignored;
    socket_.close(websocket::close_code::normal, ignored);
  }

 private:
  websocket::stream<beast::tcp_stream> socket_;
  std::vector<std::string> lines_;
};

struct Tally {
  std::mutex mutex;
  std::map<std::string, std::size_t> relayOf;  // a public room's relay, as the balancer knows
  std::map<std::string, int> handed;           // `match CODE` answers per room
  std::map<std::string, int> seated;           // guests seated per room
  std::vector<float> matchMs;
  std::size_t stale = 0;
  std::size_t inVain = 0;
  std::size_t refused = 0;
  std::atomic<int> waiting = 0;  // rooms whose host waits for a guest
};

void work(std::size_t worker, const Settings& settings,
          const std::vector<std::unique_ptr<zeva::relay::RelayProcess>>& relays, Tally& tally,
          Clock::time_point end) {
  asio::io_context context;
  const std::string from = "127.0.1." + std::to_string(worker + 1);
  std::size_t turn = worker;
  while (Clock::now() < end) {
    const std::size_t relay = turn++ % relays.size();
    const std::string code = zeva::net::drawRoomCode();
    // Half the workers come when a room waits, so that even two of them meet.
    while (worker % 2 == 1 && tally.waiting == 0 && Clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const auto start = Clock::now();
    {
      // Should it become a room, its relay: the one its code reaches.
      const std::lock_guard lock(tally.mutex);
      tally.relayOf[code] = relay;
    }
    try {
      const auto portOf = [&](std::size_t index) {
        return settings.balancer.empty() ? relays[index]->port() : settings.balancer;
      };
      Socket matcher(context, from, portOf(relay), code);
      matcher.send(zeva::net::matchHello());
      const std::string answer = matcher.line();
      if (answer == "room " + code) {
        // The ones who come when a room waits host only a moment, so that two hosts never
        // wait long for each other.
        const bool patient = worker % 2 == 0;
        // The guest sits down and plays a key: his seat is his.
        ++tally.waiting;
        const std::string told = matcher.lineBefore(context, patient ? kGuestWithin : kBriefWait);
        --tally.waiting;
        const std::string key = told == zeva::net::kGuestJoined ? matcher.line() : "";
        if (!key.starts_with("key ") && patient) {
          const std::lock_guard lock(tally.mutex);
          if (Clock::now() < end) ++tally.inVain;
        }
        matcher.close();
        continue;
      }
      const auto found = zeva::net::readMatchAnswer(answer);
      if (!found) {
        const std::lock_guard lock(tally.mutex);
        if (tally.refused++ < 3) std::fprintf(stderr, "match_load: %s\n", answer.c_str());
        continue;
      }
      std::size_t holder = 0;
      {
        const std::lock_guard lock(tally.mutex);
        ++tally.handed[*found];
        holder = tally.relayOf.at(*found);
      }
      Socket guest(context, from, portOf(holder), *found);
      guest.send(zeva::net::joinHello());
      const std::string joined = guest.line();
      const float ms = std::chrono::duration<float, std::milli>(Clock::now() - start).count();
      if (joined.starts_with("joined ")) guest.send(zeva::net::keyLine({"%0D"}));
      guest.close();
      const std::lock_guard lock(tally.mutex);
      if (joined.starts_with("joined " + *found)) {
        ++tally.seated[*found];
        tally.matchMs.push_back(ms);
      } else {
        ++tally.stale;
      }
    } catch (const std::exception& error) {
      const std::lock_guard lock(tally.mutex);
      if (tally.refused++ < 3) std::fprintf(stderr, "match_load: %s\n", error.what());
    }
  }
}

Settings readSettings(int argc, char** argv) {
  Settings settings;
  zeva::load::readEachOption(argc, argv, [&](const std::string& name, const std::string& value) {
    if (name == "--server") {
      settings.server = value;
    } else if (name == "--relays") {
      settings.relays = zeva::load::readNumber<std::size_t>(name, value, 1, 16);
    } else if (name == "--workers") {
      settings.workers = zeva::load::readNumber<std::size_t>(name, value, 2, 250);
    } else if (name == "--balancer") {
      settings.balancer = std::to_string(zeva::load::readNumber<unsigned>(name, value, 1, 65535));
    } else if (name == "--first-port") {
      settings.firstPort = zeva::load::readNumber<unsigned>(name, value, 1, 65000);
    } else if (name == "--seconds") {
      settings.seconds = zeva::load::readNumber<double>(name, value, 0.1, 3600);
    } else {
      throw std::invalid_argument("unknown option " + name);
    }
  });
  if (settings.server.empty()) throw std::invalid_argument("--server is needed");
  if (settings.balancer.empty() != (settings.firstPort == 0)) {
    throw std::invalid_argument("--balancer and --first-port go together");
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  try {
    settings = readSettings(argc, argv);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "match_load: %s\n", error.what());
    return 2;
  }
  std::unique_ptr<zeva::relay::RedisProcess> redis;
  std::vector<std::string> options = {"--max-connections-per-second", "1000000",
                                      "--max-rooms-per-address", "100000"};
  if (settings.relays > 1) {
    redis = std::make_unique<zeva::relay::RedisProcess>();
    if (!redis->started()) {
      std::fprintf(stderr, "match_load: %s did not start\n", zeva::relay::kRedisServer);
      return 1;
    }
    options.insert(options.end(), {"--directory", redis->url()});
  }
  std::vector<std::unique_ptr<zeva::relay::RelayProcess>> relays;
  for (std::size_t i = 0; i < settings.relays; ++i) {
    const unsigned port =
        settings.firstPort == 0 ? 0 : settings.firstPort + static_cast<unsigned>(i);
    zeva::relay::RelayProcess::Command command{
        {settings.server, "--listen", "127.0.0.1:" + std::to_string(port)}};
    command.words.insert(command.words.end(), options.begin(), options.end());
    // Behind the balancer, each worker's own address counts, as the balancer names it.
    if (!settings.balancer.empty())
      command.words.insert(command.words.end(), {"--trusted-proxy", "127.0.0.1"});
    relays.push_back(std::make_unique<zeva::relay::RelayProcess>(std::move(command)));
  }
  // The balancer counts a relay in after two good checks a second apart.
  if (!settings.balancer.empty()) std::this_thread::sleep_for(kBalancerRise);
  Tally tally;
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(settings.seconds));
  std::vector<std::thread> workers;
  for (std::size_t w = 0; w < settings.workers; ++w) {
    workers.emplace_back(work, w, std::cref(settings), std::cref(relays), std::ref(tally), end);
  }
  for (auto& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(end - begin).count();
  std::size_t twice = 0;
  for (const auto& [code, count] : tally.seated) twice += count > 1 ? 1 : 0;
  std::size_t handedAgain = 0;
  for (const auto& [code, count] : tally.handed) handedAgain += count > 1 ? 1 : 0;
  std::printf(
      "relays %zu (%s%s), workers %zu, %.1f s: %zu matches, %.0f a second; matcher to seat "
      "median %.2f ms, p99 %.2f ms; stale %zu, rooms handed again %zu, seats given twice %zu, "
      "hosts waiting in vain %zu, refused %zu\n",
      settings.relays, settings.relays > 1 ? "Redis" : "in memory",
      settings.balancer.empty() ? "" : ", through the balancer", settings.workers, seconds,
      tally.matchMs.size(), static_cast<double>(tally.matchMs.size()) / seconds,
      zeva::load::percentile(tally.matchMs, 0.5), zeva::load::percentile(tally.matchMs, 0.99),
      tally.stale, handedAgain, twice, tally.inVain, tally.refused);
  return twice == 0 && tally.inVain == 0 ? 0 : 1;
}
