// The relay under load: N rooms, each with a host that streams a recorded battle's lines
// at a pace, a guest that sends a key now and then, and K watchers, over loopback, against
// a zeva-server of its own for a set time. Every guest's and watcher's stream is compared
// byte for byte with its host's. Reports the lines lost (must be 0), the relay's latency
// (host's send to follower's receipt), the relay's processor time and resident memory
// per connection. Exits 1 when a line was lost or changed, or a connection failed.
//   relay_load --server PATH --recording FILE [--rooms N] [--watchers K] [--seconds S]
//              [--messages-per-second R] [--lines-per-message L] [--threads T] [--cpu CORE]
//              [--spin 1]
//   relay_load --relay ADDRESS:PORT --recording FILE [...]
// With --relay it loads a relay (or a balancer) already running there instead, whose
// processor and memory it cannot see; its limits per address must allow the load.
// The clients keep off the relay's core. With --spin 1 they poll instead of sleeping: on
// loopback, waking a sleeping client is paid on the sender's core, here the relay's,
// which it would not pay for clients on other machines.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/relay/load_tools.h"
#include "net/protocol.h"
#include "tests/server/relay_process.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

// How long connecting every client and draining the last lines may take.
constexpr auto kConnectWithin = std::chrono::seconds(120);
// Slept through in full after the stop, not polled; a line that has not reached its follower by
// the end of it counts as lost.
constexpr auto kDrainWithin = std::chrono::seconds(2);
// A guest sends one key per this many host messages.
constexpr std::size_t kMessagesPerKey = 5;

// Filled by readSettings and only read afterwards, so the clients' threads can share it by
// reference. The defaults make 100 rooms of 6 connections each, 600 in all.
struct Settings {
  std::string server;
  std::string recording;
  std::size_t rooms = 100;
  std::size_t watchers = 4;
  double seconds = 10;
  double messagesPerSecond = 5;
  std::size_t linesPerMessage = 1;
  std::size_t threads = 4;
  int relayCore = -1;                    // pin the relay to this core; -1 leaves it free
  bool spin = false;                     // the clients poll instead of sleeping
  std::optional<tcp::endpoint> running;  // a relay already running there
};

// What every thread adds up, read by the main thread while the load runs.
struct Tally {
  // Atomic because peers on different threads raise them while the main thread polls them. A
  // refused peer goes to `failed` and never to a ready count, so ready and failed together tell
  // when every connection has had its outcome.
  std::atomic<std::size_t> hostsReady{0};
  std::atomic<std::size_t> followersReady{0};
  std::atomic<std::size_t> failed{0};
};

struct Room;

// One WebSocket of the load: a host, a guest or a watcher. All of a room's peers live on
// one thread, so a room needs no locks.
struct Peer : std::enable_shared_from_this<Peer> {
  enum class Kind { kHost, kGuest, kWatcher };
  // The room is held by reference, so it has to live as long as handlers of its peers may run;
  // main keeps all rooms until the threads are joined.
  Peer(asio::io_context& context, Room& room, Kind kind)
      : socket(context), timer(context), room(room), kind(kind) {}
  websocket::stream<beast::tcp_stream> socket;
  asio::steady_timer timer;
  beast::flat_buffer buffer;
  Room& room;
  Kind kind;
  // Set by the first line from the relay, which answers the hello and is no part of the host's
  // stream.
  bool answered = false;
  bool failed = false;
  // Also the index of the next expected line. It grows for a changed line too, so that lost and
  // changed lines are counted apart.
  std::size_t linesReceived = 0;  // of the host's stream
  // Lines are compared by position alone, so one line missing midway shifts the rest, and those
  // after it count here as well wherever neighbouring lines differ.
  std::size_t mismatches = 0;
  // One entry for each line that arrived unchanged, so its size is also the number of lines
  // delivered.
  std::vector<float> latencies;  // milliseconds
  // The front message is the one being written and must stay in place until its write completes.
  // Appending to a deque leaves references to its elements valid, which a vector would not.
  std::deque<std::string> outgoing;
  bool writing = false;

  void start(const tcp::endpoint& relay);
  void read();
  void send(std::string message);
  void writeNext();
  void onLine(std::string_view line);
  void fail();
};

// Touched only by the thread of its context while the load runs; main reads the plain counters
// after joining the threads.
struct Room {
  std::string code;
  const std::vector<std::string>* lines = nullptr;
  Tally* tally = nullptr;
  std::shared_ptr<Peer> host;
  std::vector<std::shared_ptr<Peer>> followers;
  // Indexed like the stream, one time per line, so lines sent in one message share the same time.
  std::vector<Clock::time_point> sentAt;
  std::size_t sent = 0;  // lines
  std::size_t messages = 0;
  std::size_t keysSent = 0;
  std::size_t keysReceived = 0;
  const std::string& lineOf(std::size_t index) const { return (*lines)[index % lines->size()]; }
};

// Counts a peer at most once, though its read and its write may both report the same broken
// connection. The flag is plain, so this must run on the room's thread.
void Peer::fail() {
  if (failed) return;
  failed = true;
  ++room.tally->failed;
}

// Connects, shakes hands, sends the hello for the peer's kind and begins reading. Each handler
// holds `self`, which keeps the peer alive while an operation is pending.
void Peer::start(const tcp::endpoint& relay) {
  auto self = shared_from_this();
  // One deadline covers both the connect and the handshake; it is lifted once the handshake is
  // done, or a quiet stream would be cut off in the middle of the load.
  beast::get_lowest_layer(socket).expires_after(kConnectWithin);
  beast::get_lowest_layer(socket).async_connect(relay, [self, relay](error_code error) {
    if (error) return self->fail();
    // Without this, small messages could be held back to be joined with later ones, and that delay
    // would show up as relay latency.
    beast::get_lowest_layer(self->socket).socket().set_option(tcp::no_delay(true));
    const auto address = relay.address();
    // An IPv6 address needs brackets to keep its colons apart from the port's, as in [::1]:9000.
    const std::string host =
        (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
        std::to_string(relay.port());
    self->socket.async_handshake(host, "/" + self->room.code, [self](error_code shaken) {
      if (shaken) return self->fail();
      beast::get_lowest_layer(self->socket).expires_never();
      const std::string hello = self->kind == Kind::kHost    ? zeva::net::hostHello()
                                : self->kind == Kind::kGuest ? zeva::net::joinHello()
                                                             : zeva::net::watchHello();
      // The hello only starts a write, so reading begins at once beside it; a WebSocket stream
      // allows one read and one write to be pending together.
      self->send(hello + "\n");
      self->read();
    });
  });
}

// A stream allows only one pending write, so a message sent while another is being written waits
// in the queue, and writeNext picks it up.
void Peer::send(std::string message) {
  outgoing.push_back(std::move(message));
  if (!writing) writeNext();
}

void Peer::writeNext() {
  if (outgoing.empty()) {
    writing = false;
    return;
  }
  writing = true;
  socket.text(true);
  // The buffer only points into the front of the queue, so the message is removed in the handler
  // and not before.
  socket.async_write(asio::buffer(outgoing.front()),
                     [self = shared_from_this()](error_code error, std::size_t) {
                       self->outgoing.pop_front();
                       // After an error the rest of the queue stays unsent. For a host, the failed
                       // flag also makes pace stop, so no further lines are counted as sent.
                       if (error) {
                         self->writing = false;
                         return self->fail();
                       }
                       self->writeNext();
                     });
}

void Peer::read() {
  socket.async_read(buffer, [self = shared_from_this()](error_code error, std::size_t) {
    if (error) {
      // An aborted read was cancelled on this side and is no failure; any other end, the relay
      // closing the connection included, is one.
      if (error != asio::error::operation_aborted) self->fail();
      return;
    }
    const auto data = self->buffer.cdata();
    const std::string_view message(static_cast<const char*>(data.data()), data.size());
    // A message may carry several lines. "a\nb\n" gives "a" and "b"; "a" without a line end gives
    // end 1, then `at` 2, which ends the loop.
    for (std::size_t at = 0; at < message.size();) {
      std::size_t end = message.find('\n', at);
      if (end == std::string_view::npos) end = message.size();
      self->onLine(message.substr(at, end - at));
      at = end + 1;
    }
    // Only now, since the lines handed to onLine are views into this buffer.
    self->buffer.consume(self->buffer.size());
    self->read();
  });
}

void Peer::onLine(std::string_view line) {
  if (!answered) {
    answered = true;
    if (line.starts_with("refused")) return fail();
    ++(kind == Kind::kHost ? room.tally->hostsReady : room.tally->followersReady);
    return;
  }
  // A host gets no stream to compare; only the guest's keys are counted, to be matched with
  // keysSent at the end.
  if (kind == Kind::kHost) {
    if (line.starts_with("key ")) ++room.keysReceived;
    return;
  }
  // The notice comes from the relay and not from the host, so it must not take up an index of the
  // stream.
  if (line == zeva::net::kHostLeft) return;
  const std::size_t index = linesReceived++;
  // The first test comes first for a reason: a line beyond what the host has sent has no entry in
  // sentAt, which is read below.
  if (index >= room.sent || line != room.lineOf(index)) {
    ++mismatches;
    return;
  }
  // Measured from the moment pace queued the message, so any wait in the host's own queue is part
  // of the figure.
  latencies.push_back(
      std::chrono::duration<float, std::milli>(Clock::now() - room.sentAt[index]).count());
}

// One host message of the recording's next lines at the pace, and now and then a key from
// the guest.
void pace(std::shared_ptr<Room> room, const Settings& settings, Clock::time_point start,
          Clock::time_point stop) {
  // The host's timer serves the whole room, and each wait sets up the next one. The due time is
  // reckoned from the start, not from the last message, so delays do not add up: at 5 a second,
  // message 10 is due 2 s after the start, and a late room catches up at once.
  auto& timer = room->host->timer;
  const auto due =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                  static_cast<double>(room->messages) / settings.messagesPerSecond));
  timer.expires_at(due);
  timer.async_wait([room, &settings, start, stop](error_code error) {
    if (error || Clock::now() >= stop || room->host->failed) return;
    const auto now = Clock::now();
    std::string message;
    for (std::size_t i = 0; i < settings.linesPerMessage; ++i) {
      // The time and the count are recorded before the message leaves. Followers run on this same
      // thread, so by the time a line reaches them its entry is there.
      room->sentAt.push_back(now);
      message += room->lineOf(room->sent++) + "\n";
    }
    room->host->send(std::move(message));
    // The guest is followers[0], as main puts it in first. At 5 messages a second this makes one
    // key a second.
    if (++room->messages % kMessagesPerKey == 0 && !room->followers.empty()) {
      room->followers[0]->send(zeva::net::keyLine({"%0D"}) + "\n");
      ++room->keysSent;
    }
    pace(room, settings, start, stop);
  });
}

struct ProcessUse {
  double processorSeconds = 0;
  double residentKiB = 0;
};

// Processor time is the total since the process began, so callers subtract two readings. What
// cannot be read stays 0.
ProcessUse useOf(pid_t pid) {
  ProcessUse use;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name stands in parentheses and may itself hold spaces or a ')', so fields are counted from
  // the last one; two characters on, past the ')' and a space, field 3 begins.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return use;
  // After the name: state is field 3, user time 14, system time 15.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double user = 0;
  double system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stod(field);
    if (i == 15) system = std::stod(field);
  }
  // The kernel gives both times in clock ticks.
  use.processorSeconds = (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) use.residentKiB = std::stod(line.substr(6));
  }
  return use;
}

Settings readSettings(int argc, char** argv) {
  Settings settings;
  zeva::load::readEachOption(argc, argv, [&](const std::string& name, const std::string& value) {
    if (name == "--server") {
      settings.server = value;
    } else if (name == "--recording") {
      settings.recording = value;
    } else if (name == "--rooms") {
      settings.rooms = zeva::load::readNumber<std::size_t>(name, value, 1, 100000);
    } else if (name == "--watchers") {
      settings.watchers = zeva::load::readNumber<std::size_t>(name, value, 0, 1000);
    } else if (name == "--seconds") {
      settings.seconds = zeva::load::readNumber<double>(name, value, 0.1, 86400);
    } else if (name == "--messages-per-second") {
      settings.messagesPerSecond = zeva::load::readNumber<double>(name, value, 0.1, 10000);
    } else if (name == "--lines-per-message") {
      settings.linesPerMessage = zeva::load::readNumber<std::size_t>(name, value, 1, 100);
    } else if (name == "--threads") {
      settings.threads = zeva::load::readNumber<std::size_t>(name, value, 1, 256);
    } else if (name == "--cpu") {
      // The upper bound is the last core that fits a cpu_set_t, which main uses to take this core
      // from the clients.
      settings.relayCore = zeva::load::readNumber<int>(name, value, 0, CPU_SETSIZE - 1);
    } else if (name == "--spin") {
      settings.spin = zeva::load::readNumber<int>(name, value, 0, 1) == 1;
    } else if (name == "--relay") {
      // The last colon parts address and port: "[::1]:9000" splits at 5 into "[::1]", then "::1"
      // without brackets, and port 9000. With no colon the host is left empty and the value is
      // refused before the port is read.
      const std::size_t colon = value.rfind(':');
      error_code error;
      std::string host = value.substr(0, colon == std::string::npos ? 0 : colon);
      if (host.starts_with('[') && host.ends_with(']')) host = host.substr(1, host.size() - 2);
      const auto address = asio::ip::make_address(host, error);
      if (colon == std::string::npos || error) {
        throw std::invalid_argument("--relay takes ADDRESS:PORT, not '" + value + "'");
      }
      settings.running = tcp::endpoint(
          address, zeva::load::readNumber<unsigned short>(name, value.substr(colon + 1), 1, 65535));
    } else {
      throw std::invalid_argument("unknown option " + name);
    }
  });
  // When both --server and --relay are given, main uses the running relay and starts none.
  if ((settings.server.empty() && !settings.running) || settings.recording.empty()) {
    throw std::invalid_argument("--server (or --relay) and --recording are needed");
  }
  return settings;
}

// The relay, with room for the whole load from one address, on one core when asked.
std::unique_ptr<zeva::relay::RelayProcess> startRelay(const Settings& settings,
                                                      std::size_t connections) {
  // The same figure serves every limit, because all clients come from one address. 600 connections
  // give "700".
  const std::string many = std::to_string(connections + 100);
  zeva::relay::RelayProcess::Command command;
  if (settings.relayCore >= 0) {
    // taskset sets the core and then becomes the relay in the same process, so the pid measured
    // later is the relay's.
    command.words = {"/usr/bin/taskset", "-c", std::to_string(settings.relayCore)};
  }
  // Port 0 lets the system choose a free port, which main then asks of the RelayProcess.
  for (const std::string& word :
       {settings.server, std::string("--listen"), std::string("127.0.0.1:0"),
        std::string("--max-rooms-per-address"), many, std::string("--max-connections-per-address"),
        many, std::string("--max-connections-per-second"), many, std::string("--max-connections"),
        many}) {
    command.words.push_back(word);
  }
  return std::make_unique<zeva::relay::RelayProcess>(std::move(command));
}

// Looks every 20 ms and once more after the deadline, so a condition met during the last sleep
// still counts. `done` runs on the calling thread and may read only what is atomic.
bool waitUntil(const std::function<bool()>& done, Clock::duration within) {
  const auto deadline = Clock::now() + within;
  while (!done() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  try {
    settings = readSettings(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "relay_load: %s\n", error.what());
    return 2;
  }
  // Raises the soft limit of open files to the hard one, for the clients' sockets. It comes before
  // the relay is started, as a child process inherits the limit.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  // Writing to a connection the other side has closed then returns an error, which counts as a
  // failed peer, instead of ending the program.
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> lines;
  {
    std::ifstream file(settings.recording);
    for (std::string line; std::getline(file, line);) lines.push_back(line);
  }
  // lineOf takes a remainder by the number of lines, so an empty recording must stop here.
  if (lines.empty()) {
    std::fprintf(stderr, "relay_load: no lines in %s\n", settings.recording.c_str());
    return 2;
  }
  // A host and a guest per room, and the watchers: 100 rooms with 4 watchers make 600.
  const std::size_t connections = settings.rooms * (2 + settings.watchers);
  // The 200 are left over for the descriptors that are not client sockets.
  if (connections + 200 > files.rlim_cur) {
    std::fprintf(stderr, "relay_load: %zu connections need more open files than %llu\n",
                 connections, static_cast<unsigned long long>(files.rlim_cur));
    return 2;
  }
  std::unique_ptr<zeva::relay::RelayProcess> relayProcess;
  tcp::endpoint endpoint;
  if (settings.running) {
    endpoint = *settings.running;
  } else {
    try {
      relayProcess = startRelay(settings, connections);
      endpoint = tcp::endpoint(asio::ip::make_address("127.0.0.1"),
                               zeva::load::readNumber<unsigned short>(
                                   "the relay's port", relayProcess->port(), 1, 65535));
    } catch (const std::exception& error) {
      std::fprintf(stderr, "relay_load: %s\n", error.what());
      return 1;
    }
  }
  // 0 stands for a relay this program did not start, whose figures are then skipped throughout.
  const pid_t relay = relayProcess ? relayProcess->pid() : 0;
  if (settings.relayCore >= 0) {
    // The clients' threads, made after this, share no core with the relay.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
      CPU_CLR(settings.relayCore, &cores);
      // On a machine with a single core the set would now be empty, which the system does not
      // accept; the clients then share the core.
      if (CPU_COUNT(&cores) > 0) sched_setaffinity(0, sizeof cores, &cores);
    }
  }
  // Taken before any client connects, as the base for the memory per connection.
  const ProcessUse idle = relay > 0 ? useOf(relay) : ProcessUse{};

  Tally tally;
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (std::size_t i = 0; i < settings.threads; ++i) {
    // The hint 1 tells Asio that a single thread runs each context, which is also why the rooms do
    // without locks.
    contexts.push_back(std::make_unique<asio::io_context>(1));
  }
  std::vector<std::shared_ptr<Room>> rooms;
  for (std::size_t i = 0; i < settings.rooms; ++i) {
    auto room = std::make_shared<Room>();
    room->lines = &lines;
    room->tally = &tally;
    // The code is the room's number written in the alphabet's base, lowest digit first, so codes
    // differ until the numbers outgrow the code's length. With an alphabet of A characters, room A
    // + 2 gets character 2, then 1, then the first one to the end.
    std::size_t number = i;
    for (std::size_t c = 0; c < zeva::net::kRoomCodeLength; ++c) {
      room->code += zeva::net::kRoomCodeAlphabet[number % zeva::net::kRoomCodeAlphabet.size()];
      number /= zeva::net::kRoomCodeAlphabet.size();
    }
    // Must choose the same context as onRoomsThread below, or a room would be touched by two
    // threads. With 4 threads, room 6 lives on context 2.
    auto& context = *contexts[i % contexts.size()];
    room->host = std::make_shared<Peer>(context, *room, Peer::Kind::kHost);
    // Has to be the first follower, since pace sends the keys through followers[0].
    room->followers.push_back(std::make_shared<Peer>(context, *room, Peer::Kind::kGuest));
    for (std::size_t w = 0; w < settings.watchers; ++w) {
      room->followers.push_back(std::make_shared<Peer>(context, *room, Peer::Kind::kWatcher));
    }
    rooms.push_back(room);
  }
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  std::vector<std::thread> threads;
  for (auto& context : contexts) {
    // Without a guard a context that has nothing to do yet would stop, and its thread would end
    // before the first peer is posted to it. This holds for poll as well as for run.
    guards.push_back(asio::make_work_guard(*context));
    threads.emplace_back([&context, spin = settings.spin] {
      if (!spin) return static_cast<void>(context->run());
      while (!context->stopped()) context->poll();
    });
  }
  const auto onRoomsThread = [&](std::size_t i, std::function<void()> work) {
    asio::post(*contexts[i % contexts.size()], std::move(work));
  };

  // Hosts first, then their followers once every room exists.
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    onRoomsThread(i, [room = rooms[i], endpoint] { room->host->start(endpoint); });
  }
  // Failed hosts count towards the total, so a refusal does not keep the program waiting for the
  // whole time allowed.
  const bool hostsReady =
      waitUntil([&] { return tally.hostsReady + tally.failed >= rooms.size(); }, kConnectWithin);
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    onRoomsThread(i, [room = rooms[i], endpoint] {
      for (auto& follower : room->followers) follower->start(endpoint);
    });
  }
  const std::size_t followers = rooms.size() * (1 + settings.watchers);
  const bool followersReady = waitUntil(
      [&] { return tally.hostsReady + tally.followersReady + tally.failed >= connections; },
      kConnectWithin);
  // Only reported here: the load still runs with those that connected, and any failure makes the
  // exit status 1.
  if (!hostsReady || !followersReady || tally.failed > 0) {
    std::fprintf(stderr, "relay_load: %zu of %zu hosts and %zu of %zu followers connected\n",
                 tally.hostsReady.load(), rooms.size(), tally.followersReady.load(), followers);
  }

  // A second reading, so that the work of connecting and shaking hands stays out of the processor
  // figure.
  const ProcessUse before = relay > 0 ? useOf(relay) : ProcessUse{};
  const auto start = Clock::now();
  const auto stop = start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(settings.seconds));
  // The offsets spread the rooms over one interval between messages: with 100 rooms at 5 a second,
  // room 50 starts 0.1 s after room 0.
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    // Rooms start apart, as real ones would.
    const auto offset = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(i) / static_cast<double>(rooms.size()) / settings.messagesPerSecond));
    onRoomsThread(i, [room = rooms[i], &settings, from = start + offset, stop] {
      pace(room, settings, from, stop);
    });
  }
  std::this_thread::sleep_until(stop);
  // Read before the drain, so that the processor time belongs to exactly the seconds it is divided
  // by.
  const ProcessUse during = relay > 0 ? useOf(relay) : ProcessUse{};
  // What is still on its way arrives; then the rooms are read on their own threads.
  std::this_thread::sleep_for(kDrainWithin);
  guards.clear();
  // Makes the threads return although reads are still pending; the join after it lets main read
  // the rooms' plain fields.
  for (auto& context : contexts) context->stop();
  for (auto& thread : threads) thread.join();
  // Only after the clients' threads have ended, or the connections it cuts would be counted as
  // failed.
  if (relayProcess) relayProcess->stop(SIGKILL);

  std::size_t sent = 0, lost = 0, changed = 0, keysSent = 0, keysReceived = 0;
  std::vector<float> latencies;
  for (const auto& room : rooms) {
    sent += room->sent;
    keysSent += room->keysSent;
    keysReceived += room->keysReceived;
    for (const auto& follower : room->followers) {
      changed += follower->mismatches;
      // The smaller of the two is subtracted because the counts are unsigned: with 50 sent and 52
      // received, the loss is 0 and does not wrap round. The two extra lines already count as
      // changed.
      lost += room->sent - std::min(room->sent, follower->linesReceived);
      latencies.insert(latencies.end(), follower->latencies.begin(), follower->latencies.end());
    }
  }
  const std::size_t failed = tally.failed;
  // Seconds of processor per second of load: 2.5 s used over 10 s is 0.25, printed as 25.0% of one
  // core.
  const double processor = (during.processorSeconds - before.processorSeconds) / settings.seconds;
  std::printf(
      "rooms %zu, watchers per room %zu, connections %zu, each host %g messages/s of %zu "
      "lines, %g s\n",
      settings.rooms, settings.watchers, connections, settings.messagesPerSecond,
      settings.linesPerMessage, settings.seconds);
  std::printf(
      "host lines sent %zu, lines delivered %zu (%.0f per second), lost %zu, changed %zu, "
      "failed connections %zu\n",
      sent, latencies.size(), static_cast<double>(latencies.size()) / settings.seconds, lost,
      changed, failed);
  std::printf("guest keys sent %zu, reached their hosts %zu\n", keysSent, keysReceived);
  // percentile reorders a copy of its own, so the same latencies serve both calls and the maximum.
  const float p50 = zeva::load::percentile(latencies, 0.5);
  const float p99 = zeva::load::percentile(latencies, 0.99);
  const float worst = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
  std::printf("relay latency ms: p50 %.3f, p99 %.3f, worst %.3f\n", p50, p99, worst);
  // Memory per connection is the growth since the idle reading shared among all connections: 6000
  // KiB more over 600 connections is 10 KiB each.
  if (relay > 0) {
    std::printf(
        "relay processor: %.1f%% of one core; resident %.0f KiB idle, %.0f KiB loaded, "
        "%.2f KiB per connection\n",
        processor * 100, idle.residentKiB, during.residentKiB,
        (during.residentKiB - idle.residentKiB) / static_cast<double>(connections));
  } else {
    std::printf("relay processor: not seen (a relay already running)\n");
  }
  // A key that did not reach its host fails the run too, even when every line of the stream
  // arrived.
  return lost == 0 && changed == 0 && failed == 0 && keysReceived == keysSent ? 0 : 1;
}
