// Two relays behind HAProxy with the repository's configuration, on loopback: TLS ends at
// HAProxy with a certificate made here by a test authority, every connection of a room
// reaches the same relay, a relay that goes away takes only its own rooms along, and one
// that comes back takes none of the others'.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "tests/server/child_process.h"
#include "tests/server/loopback.h"
#include "tests/server/redis_process.h"
#include "tests/server/relay_process.h"
#include "tests/server/scratch.h"

namespace zeva::relay {
namespace {

using namespace std::chrono_literals;
using net::RelayClient;
namespace fs = std::filesystem;

// SetUp writes this text to index.html and ThePageComesOverHttps compares the served body with it,
// so the two stay equal whatever the text is.
constexpr std::string_view kPage = "<!doctype html><title>ZEVA</title>\n";

// Gives the full path of the first match in folder order, without looking at PATH. The full path
// matters because posix_spawn, unlike posix_spawnp, does not search for its program. An empty
// string means not found, which SetUp turns into a skipped test.
std::string findProgram(const std::string& name) {
  for (const char* folder : {"/usr/sbin", "/usr/bin", "/sbin", "/bin"}) {
    const fs::path path = fs::path(folder) / name;
    if (fs::exists(path)) return path;
  }
  return "";
}

// A test authority and a certificate it signs for localhost and 127.0.0.1.
void makeCertificates(const fs::path& folder) {
  const std::string openssl = findProgram("openssl");
  // Each step is run by a shell of its own, so each one changes into the folder again; a cd does
  // not last from one step to the next.
  const std::string in = "cd '" + folder.string() + "' && " + openssl;
  // The order counts: the authority's key and certificate come first, then the relay's request,
  // then the names file that the signing reads. The last step joins certificate and key, as
  // HAProxy reads both from one PEM file. The keys carry no passphrase (-nodes), so nothing stops
  // to ask for one.
  const std::vector<std::string> steps = {
      in + " req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=zeva-test-authority"
           " -keyout ca.key -out ca.pem",
      in + " req -newkey rsa:2048 -nodes -subj /CN=localhost -keyout relay.key -out relay.csr",
      "printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > '" + folder.string() + "/names.ext'",
      in + " x509 -req -in relay.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
           " -extfile names.ext -out relay.pem",
      "cd '" + folder.string() + "' && cat relay.pem relay.key > haproxy.pem",
  };
  // The parentheses make the redirection cover the whole chain of commands and not just the last
  // one. A failed step ends only this function, so the caller has to look for the failure itself.
  for (const auto& step : steps) {
    ASSERT_EQ(std::system(("(" + step + ") > /dev/null 2>&1").c_str()), 0) << step;
  }
}

// HAProxy in the foreground with the repository's configuration.
class Balancer {
 public:
  Balancer(const fs::path& folder, const std::map<std::string, std::string>& addresses) {
    std::vector<std::string> environment;
    // The child gets this process's whole environment plus the addresses. The list must be
    // complete before envp is filled: envp holds pointers into these strings, and a later
    // push_back could move them.
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    for (const auto& [name, value] : addresses) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // With -db HAProxy does not go into the background, so pid_ stays the process that holds the
    // ports and the one the destructor must end.
    std::vector<std::string> arguments = {
        findProgram("haproxy"), "-db", "-f",
        std::string(ZEVA_SOURCE_DIR) + "/packaging/haproxy/zeva-relays.cfg"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string log = (folder / "haproxy.log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is emptied at each start, so after a restart in the same folder it holds only the
    // words of the newest balancer. Standard error is then made a copy of the same descriptor;
    // sharing one file offset, the two streams do not overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn returns an error number instead of setting errno, and leaves the pid unspecified
    // when it fails. Zero then stands for no process, which started(), running() and the
    // destructor all test for.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Balancer() {
    if (pid_ <= 0) return;
    // The wait after the kill collects the process and makes sure it is gone, so that its ports
    // can be bound again at once. A test that starts a second balancer on the same ports needs
    // this.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // A copy would hold the same pid, and both destructors would kill and wait for it.
  Balancer(const Balancer&) = delete;
  Balancer& operator=(const Balancer&) = delete;
  bool started() const { return pid_ > 0; }
  // Still running: HAProxy ends at once on a configuration it cannot load.
  bool running() {
    if (pid_ <= 0) return false;
    if (!endsWithin(pid_, std::chrono::milliseconds(0))) return true;
    // Once the process has ended its number may be given to another, so the destructor must no
    // longer signal it.
    pid_ = 0;
    return false;
  }

 private:
  pid_t pid_ = 0;
};

class BalancerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GoogleTest calls TearDown even after a skip here. Nothing has been made yet at this point,
    // and TearDown copes with the null balancer, the empty list of relays and the empty folder
    // name.
    if (findProgram("haproxy").empty() || findProgram("openssl").empty()) {
      GTEST_SKIP() << "haproxy and openssl are needed (scripts/install-deps.sh --tests)";
    }
    folder_ = scratch("balancer");
    fs::create_directories(folder_ / "site");
    std::ofstream(folder_ / "site" / "index.html") << kPage;
    makeCertificates(folder_);
    // An ASSERT inside makeCertificates leaves only that function, so SetUp has to stop by itself
    // before it starts servers without certificates.
    if (HasFatalFailure()) return;
    // The ports are chosen before the relays start, because the relays' public origin contains the
    // HTTPS port.
    http_ = freeLoopbackPort();
    https_ = freeLoopbackPort();
    // Every client comes from 127.0.0.1 here, through the balancer or not. The page's
    // origin is the balancer's.
    relayOptions_ = {"--site",
                     (folder_ / "site").string(),
                     "--max-rooms-per-address",
                     "100",
                     "--max-connections-per-second",
                     "1000",
                     "--public-origin",
                     "https://localhost:" + https_};
    // A derived fixture must fill moreRelayOptions_ before it calls this SetUp; whatever is added
    // later does not reach the relays started here.
    relayOptions_.insert(relayOptions_.end(), moreRelayOptions_.begin(), moreRelayOptions_.end());
    // The relays start before the balancer because their ports go into its environment. Index 0 is
    // relay 1 of the configuration and index 1 is relay 2; the tests count on this when they stop
    // relays_[1] and wait for the log to name relay2.
    relays_.push_back(std::make_unique<RelayProcess>(relayOptions_));
    relays_.push_back(std::make_unique<RelayProcess>(relayOptions_));
    balancer_ = startBalancer(relays_[0]->port(), relays_[1]->port(), http_, https_);
    // startBalancer returns a value, so it can only use EXPECT, which does not stop the test. This
    // turns such a failure into a fatal one, and the test body is not run.
    ASSERT_FALSE(HasFailure());
  }
  std::unique_ptr<Balancer> startBalancer(const std::string& relay1, const std::string& relay2,
                                          const std::string& http, const std::string& https) {
    auto balancer = std::make_unique<Balancer>(
        folder_, std::map<std::string, std::string>{
                     {"ZEVA_HTTP", "127.0.0.1:" + http},
                     {"ZEVA_HTTPS", "127.0.0.1:" + https},
                     {"ZEVA_CERTIFICATE", (folder_ / "haproxy.pem").string()},
                     {"ZEVA_RELAY_1", "127.0.0.1:" + relay1},
                     {"ZEVA_RELAY_2", "127.0.0.1:" + relay2},
                 });
    EXPECT_TRUE(balancer->started());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits until both ports listen, for at most ten seconds. Asking running() first ends the wait
    // early when HAProxy has already exited, and the log then goes into the failure message.
    while (balancer->running() && !(listensOnLoopback(http) && listensOnLoopback(https)) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(listensOnLoopback(http) && listensOnLoopback(https)) << balancerLog();
    return balancer;
  }
  void TearDown() override {
    // The balancer goes before the relays it connects to, and the folder goes last because the
    // log, the certificates and the served page lie in it.
    balancer_.reset();
    relays_.clear();
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  net::RelayAddress outside(std::string_view code, bool secure = true) const {
    net::RelayAddress address;
    address.secure = secure;
    address.host = "localhost";
    address.port = secure ? https_ : http_;
    address.code = code;
    return address;
  }
  // Without this file a client relies on the system's authorities, and those did not sign the
  // balancer's certificate.
  net::ClientSettings trusting() const {
    net::ClientSettings settings;
    settings.caFile = (folder_ / "ca.pem").string();
    return settings;
  }
  std::string balancerLog() const {
    std::ifstream log(folder_ / "haproxy.log");
    return std::string(std::istreambuf_iterator<char>(log), {});
  }
  // HAProxy's log names a server's change of state; its checks take a few seconds.
  bool saidByBalancer(std::string_view words) const {
    // Each look reads the whole log again, so words written before the call count as well. Wait
    // only for words that cannot already stand there from an earlier change.
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (balancerLog().find(words) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }
  // Which relay holds the room: the one where a watcher finds it.
  int relayOf(std::string_view code) const {
    // Asks each relay on its own port, past the balancer, so the answer does not depend on the
    // routing under test. The result is an index into relays_, or -1 when neither relay knows the
    // room.
    for (std::size_t i = 0; i < relays_.size(); ++i) {
      RelayClient probe(relays_[i]->room(code), net::watchHello());
      if (receiveOne(probe) == "watching " + std::string(code)) return static_cast<int>(i);
    }
    return -1;
  }

  fs::path folder_;
  std::vector<std::string> relayOptions_;
  std::vector<std::string> moreRelayOptions_;  // every relay's, besides the fixture's own
  std::vector<std::unique_ptr<RelayProcess>> relays_;
  std::unique_ptr<Balancer> balancer_;
  std::string http_;
  std::string https_;
};

// A room through the balancer: its host, a guest and a watcher over wss://.
struct Room {
  Room(const net::RelayAddress& address, const net::ClientSettings& tls)
      : code(address.code),
        host(address, net::hostHello(), tls),
        hosted(receiveOne(host)),
        guest(address, net::joinHello(), tls),
        watcher(address, net::watchHello(), tls) {}
  // Members are built in the order of their declaration, and here that order is needed: the host's
  // answer is read into hosted before the guest and the watcher connect. Moved above it, they
  // could arrive before the room exists.
  std::string code;
  RelayClient host;
  std::string hosted;
  RelayClient guest;
  RelayClient watcher;
};

// The room codes the test tries in turn: the same every run, so the same placement.
std::string codeNumber(std::size_t number) {
  std::string code;
  // Spreads the small numbers out: 0 becomes 12345 and 1 becomes 20264. The loop then writes the
  // result in the base of the alphabet's size, lowest digit first, and fills up with the
  // alphabet's first character once the number has run down to zero.
  number = number * 7919 + 12345;
  for (std::size_t i = 0; i < net::kRoomCodeLength; ++i) {
    code += net::kRoomCodeAlphabet[number % net::kRoomCodeAlphabet.size()];
    number /= net::kRoomCodeAlphabet.size();
  }
  return code;
}

TEST_F(BalancerTest, RoomsLandOnBothRelaysOverTlsAndALostRelayTakesOnlyItsOwn) {
  // Rooms until each relay holds at least two.
  std::vector<std::unique_ptr<Room>> rooms;
  std::vector<int> placement;
  int onEach[2] = {0, 0};
  // The code decides the relay, so the number of rooms needed is not known beforehand. The bound
  // of 40 ends the search if one relay gets none, and stays below the 100 rooms per address that
  // the fixture allows.
  for (std::size_t n = 0; n < 40 && (onEach[0] < 2 || onEach[1] < 2); ++n) {
    auto room = std::make_unique<Room>(outside(codeNumber(n)), trusting());
    ASSERT_EQ(room->hosted, "room " + room->code);
    const int relay = relayOf(room->code);
    ASSERT_NE(relay, -1) << room->code;
    ++onEach[relay];
    // placement[i] belongs to rooms[i]. It is noted now because a stopped relay can no longer be
    // asked.
    placement.push_back(relay);
    rooms.push_back(std::move(room));
  }
  ASSERT_GE(onEach[0], 2);
  ASSERT_GE(onEach[1], 2);

  // Each room's guest and watcher reached its host's relay: lines one way, keys the other.
  for (auto& room : rooms) {
    // The greetings are read off first, since the later reads expect the stream or the key as the
    // next line. Only the start of the guest's greeting is compared.
    EXPECT_TRUE(receiveOne(room->guest).starts_with("joined " + room->code)) << room->code;
    EXPECT_EQ(receiveOne(room->watcher), "watching " + room->code);
    EXPECT_EQ(receiveOne(room->host), "guest joined");
    room->host.send(std::vector<std::string>{"zeva-recording 1", "scene " + room->code});
    room->guest.send(net::keyLine({"%0D"}));
  }
  // Reading starts only after all rooms have sent, so every stream is under way at once. The scene
  // line carries the room's code, and a line that strayed into another room would therefore show.
  for (auto& room : rooms) {
    const std::vector<std::string> stream = {"zeva-recording 1", "scene " + room->code};
    EXPECT_EQ(receive(room->guest, 2), stream);
    EXPECT_EQ(receive(room->watcher, 2), stream);
    EXPECT_EQ(receiveOne(room->host), "key %0D");
  }
  // Plain ws:// through the balancer reaches the same rooms.
  RelayClient plain(outside(rooms[0]->code, false), net::watchHello());
  // This watcher came after the lines were sent, so the relay has to repeat the stream from its
  // beginning after the greeting: one line and two make three.
  EXPECT_EQ(receive(plain, 3),
            (std::vector<std::string>{"watching " + rooms[0]->code, "zeva-recording 1",
                                      "scene " + rooms[0]->code}));

  // The second relay goes away: its rooms end, the first relay's go on.
  relays_[1]->stop(SIGKILL);
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    auto& room = *rooms[i];
    if (placement[i] == 1) {
      EXPECT_TRUE(waitForEnd(room.watcher, 5s)) << room.code;
      EXPECT_TRUE(waitForEnd(room.host, 5s)) << room.code;
      continue;
    }
    room.host.send("end 3 0");
    EXPECT_EQ(receiveOne(room.watcher), "end 3 0") << room.code;
    // A newcomer after the loss must still be led to the surviving relay and get the full stream,
    // with the line sent since the loss at its end.
    RelayClient late(outside(room.code), net::watchHello(), trusting());
    EXPECT_EQ(receive(late, 4),
              (std::vector<std::string>{"watching " + room.code, "zeva-recording 1",
                                        "scene " + room.code, "end 3 0"}));
  }
  // A code that hashed to the lost relay now gets a room on the other.
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    // One such room is enough. The remaining relay never held this code, so it can open a room
    // under it although the lost relay had one.
    if (placement[i] != 1) continue;
    RelayClient host(outside(rooms[i]->code), net::hostHello(), trusting());
    EXPECT_EQ(receiveOne(host), "room " + rooms[i]->code);
    break;
  }
}

TEST_F(BalancerTest, ARelayThatComesBackLeavesTheRoomsBornWhileItWasAway) {
  // HAProxy got this port in its environment at the start, so the relay must come back on the same
  // one to be recognised.
  const std::string port = relays_[1]->port();
  relays_[1]->stop(SIGKILL);
  // Half the rooms before HAProxy's checks see the relay gone (their connections are sent
  // to the other relay), half after (the hash passes it over).
  std::vector<std::string> codes;
  // The hosts stay connected until the test ends, since their rooms are what the watchers look
  // for.
  std::vector<std::unique_ptr<RelayClient>> hosts;
  for (std::size_t n = 0; n < 10; ++n) {
    // Rooms 0 to 4 are made right after the kill, rooms 5 to 9 once the log reports the relay
    // down.
    if (n == 5) {
      ASSERT_TRUE(saidByBalancer("relay2 is DOWN")) << balancerLog();
    }
    codes.push_back(codeNumber(n));
    hosts.push_back(
        std::make_unique<RelayClient>(outside(codes.back()), net::hostHello(), trusting()));
    ASSERT_EQ(receiveOne(*hosts.back()), "room " + codes.back());
  }
  // The new process is started before the assignment destroys the old object. That works on the
  // same port only because the old relay was stopped above.
  relays_[1] = std::make_unique<RelayProcess>(relayOptions_, "127.0.0.1:" + port);
  ASSERT_TRUE(saidByBalancer("relay2 is UP")) << balancerLog();
  // Watching before the relay is reported up would prove nothing, as HAProxy would not yet choose
  // it. Now a code may hash to the returned relay, and its watcher must still find the room on the
  // other.
  for (const auto& code : codes) {
    RelayClient watcher(outside(code), net::watchHello(), trusting());
    EXPECT_EQ(receiveOne(watcher), "watching " + code);
  }
}

// What reaches a relay through the balancer, read by a listener in the relay's place.
// HAProxy's health checks connect to it too and send nothing.
std::string requestThroughTheBalancer(int listener, const std::string& http,
                                      const std::string& request) {
  // A bare socket sends the header lines exactly as the test wrote them, repeated names included.
  // An empty result means that connecting or writing failed.
  const int client = connectToLoopback(http);
  if (client < 0) return "";
  if (::write(client, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    ::close(client);
    return "";
  }
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (received.find("\r\n\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    // Polling in steps of 100 ms brings the loop back to its deadline; a plain accept could block
    // for good when no connection comes.
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0) continue;
    const int relay = ::accept(listener, nullptr, nullptr);
    if (relay < 0) continue;
    // Each connection starts afresh, so that nothing from an earlier one is mixed into the
    // request. A health check leaves this empty and the outer loop accepts the next connection.
    received.clear();
    // The header may come in several pieces, so reading goes on to the blank line that ends it,
    // for at most 50 waits of 100 ms, about five seconds. A closed or failed connection ends it
    // sooner.
    for (int reads = 0; reads < 50 && received.find("\r\n\r\n") == std::string::npos; ++reads) {
      pollfd readable{relay, POLLIN, 0};
      if (::poll(&readable, 1, 100) <= 0) continue;
      char bytes[4096];
      const ssize_t size = ::read(relay, bytes, sizeof bytes);
      if (size <= 0) break;
      received.append(bytes, static_cast<std::size_t>(size));
    }
    ::close(relay);
  }
  ::close(client);
  return received;
}

TEST_F(BalancerTest, OnlyTheAddressTheBalancerAppendsReachesTheRelay) {
  const auto [listener, port] = listenOnLoopback();
  ASSERT_GE(listener, 0);
  // The old balancer must be gone before the new one binds the same ports. The assignment alone
  // would start the new one first and destroy the old one afterwards.
  balancer_.reset();
  // The listener stands in for both relays, so it gets the request whichever one the hash picks.
  balancer_ = startBalancer(port, port, http_, https_);
  const std::string request = requestThroughTheBalancer(
      listener, http_,
      "GET /23456Z HTTP/1.1\r\nHost: localhost\r\nX-Forwarded-For: ::1\r\n"
      "x-forwarded-for: ::1, ::1\r\nConnection: close\r\n\r\n");
  ::close(listener);
  ASSERT_TRUE(request.starts_with("GET /23456Z ")) << request;
  std::vector<std::string> forwarded;
  for (std::size_t at = 0; at < request.size();) {
    const std::size_t end = request.find("\r\n", at);
    std::string line = request.substr(at, end - at);
    // Steps over the two characters of the line end. With no further line end, substr has already
    // taken the rest and the loop stops.
    at = end == std::string::npos ? request.size() : end + 2;
    // Header names may be written in either case, so the part up to the colon is lowered:
    // "X-Forwarded-For: ::1" becomes "x-forwarded-for: ::1". A line without a colon stays as it
    // is, because npos + 1 wraps to 0.
    std::transform(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(line.find(':') + 1),
                   line.begin(), [](unsigned char c) { return std::tolower(c); });
    if (line.starts_with("x-forwarded-for:")) forwarded.push_back(line);
  }
  // Comparing the whole list shows both that the client's two fields are gone and that exactly one
  // was put in their place.
  EXPECT_EQ(forwarded, std::vector<std::string>{"x-forwarded-for: 127.0.0.1"}) << request;
}

TEST_F(BalancerTest, TheClientTrustsOnlyACertificateOfItsAuthorityForItsHost) {
  // The system's authorities have never heard of the test's.
  try {
    RelayClient client(outside("23456Z"), net::watchHello());
    ADD_FAILURE() << "connected without the test's authority";
  } catch (const net::RelayError& error) {
    // The text is checked too, so that a failure of another kind, such as a refused connection,
    // does not pass for a rejected certificate.
    EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
  }
  // The certificate names localhost and 127.0.0.1, not another host.
  auto elsewhere = outside("23456Z");
  elsewhere.host = "127.0.0.2";
  EXPECT_THROW(RelayClient(elsewhere, net::watchHello(), trusting()), net::RelayError);
  // An authority file that is not one is said so.
  auto settings = trusting();
  settings.caFile = (folder_ / "missing.pem").string();
  try {
    RelayClient client(outside("23456Z"), net::watchHello(), settings);
    ADD_FAILURE() << "connected with a missing authority file";
  } catch (const net::RelayError& error) {
    EXPECT_NE(std::string(error.what()).find("missing.pem"), std::string::npos) << error.what();
  }
  RelayClient client(outside("23456Z"), net::watchHello(), trusting());
  // This refusal is the relay's own answer, so TLS and the WebSocket handshake have both succeeded
  // by then. No room is needed for the check.
  EXPECT_EQ(receiveOne(client), "refused no such room");
  // The page the balancer serves may open WebSockets through it; another may not.
  settings = trusting();
  // Equal to the --public-origin the relays were started with, port included.
  settings.origin = "https://localhost:" + https_;
  RelayClient page(outside("23456Z"), net::watchHello(), settings);
  EXPECT_EQ(receiveOne(page), "refused no such room");
  settings.origin = "https://evil.example";
  EXPECT_THROW(RelayClient(outside("23456Z"), net::watchHello(), settings), net::RelayError);
}

TEST_F(BalancerTest, ThePageComesOverHttps) {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  namespace http = beast::http;
  asio::io_context context;
  asio::ssl::context tls(asio::ssl::context::tls_client);
  tls.load_verify_file((folder_ / "ca.pem").string());
  tls.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(context, tls);
  SSL_set_tlsext_host_name(stream.native_handle(), "localhost");
  // verify_peer alone checks that the certificate leads to the authority; this callback also
  // compares the name in it. The server name set just before only tells the server which host is
  // wanted.
  stream.set_verify_callback(asio::ssl::host_name_verification("localhost"));
  beast::get_lowest_layer(stream).expires_after(10s);
  asio::ip::tcp::resolver resolver(context);
  // TCP connects on the lowest layer first, and the TLS handshake then runs over that connection.
  beast::get_lowest_layer(stream).connect(resolver.resolve("localhost", https_));
  stream.handshake(asio::ssl::stream_base::client);
  http::request<http::empty_body> request(http::verb::get, "/?join=23456Z", 11);
  request.set(http::field::host, "localhost:" + https_);
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  EXPECT_EQ(response.result(), http::status::ok);
  EXPECT_EQ(response.body(), kPage);
}

// The same with both relays sharing their directory of public rooms in Redis.
class SharedDirectoryBalancerTest : public BalancerTest {
 protected:
  void SetUp() override {
    if (!RedisProcess::installed()) {
      GTEST_SKIP() << "redis-server is needed (scripts/install-deps.sh --tests)";
    }
    // Redis starts before the relays because its address is one of their options. If it fails to
    // start, the ASSERT returns before any relay is launched.
    redis_ = std::make_unique<RedisProcess>();
    ASSERT_TRUE(redis_->started());
    moreRelayOptions_ = {"--directory", redis_->url()};
    BalancerTest::SetUp();
  }
  void TearDown() override {
    // The relays stop first, while the directory they use is still there.
    BalancerTest::TearDown();
    redis_.reset();
  }
  std::unique_ptr<RedisProcess> redis_;
};

TEST_F(SharedDirectoryBalancerTest, APublicRoomOnOneRelayIsFoundByAMatcherThatReachesTheOther) {
  const std::string waiting = codeNumber(0);
  RelayClient ana(outside(waiting), net::matchHello(), trusting());
  // With nobody waiting in the directory, a matcher is given a room of its own under the code it
  // came with.
  ASSERT_EQ(receiveOne(ana), "room " + waiting);
  const int anaRelay = relayOf(waiting);
  ASSERT_NE(anaRelay, -1);
  // A code whose connections reach the other relay, found by hosting there a moment.
  std::string other;
  for (std::size_t n = 1; n < 40 && other.empty(); ++n) {
    RelayClient probe(outside(codeNumber(n)), net::hostHello(), trusting());
    // 1 - anaRelay is the index of the other relay. relayOf is asked only if the probe got its
    // room, as && stops at the first false.
    if (receiveOne(probe) == "room " + codeNumber(n) && relayOf(codeNumber(n)) == 1 - anaRelay) {
      other = codeNumber(n);
    }
    // Gives the code back, because the next matcher has to come with this same code to reach that
    // relay.
    probe.close();
  }
  ASSERT_FALSE(other.empty());
  std::string answer;
  // At most 20 tries with 50 ms between them, about a second of waiting. Any answer but a taken
  // code ends the loop, and the check below judges it.
  for (int attempt = 0; attempt < 20; ++attempt) {
    RelayClient bia(outside(other), net::matchHello(), trusting());
    answer = receiveOne(bia);
    // The probe's room may not be forgotten yet.
    if (answer != net::refusal(net::reason::kCodeTaken)) break;
    std::this_thread::sleep_for(50ms);
  }
  // The answer names the waiting room instead of opening a new one under the matcher's own code.
  // The guest then joins by that name, and the balancer leads it to the relay that holds the room.
  ASSERT_EQ(answer, net::matchAnswer(waiting));
  RelayClient guest(outside(waiting), net::joinHello(), trusting());
  EXPECT_TRUE(receiveOne(guest).starts_with("joined " + waiting));
  EXPECT_EQ(receiveOne(ana), net::kGuestJoined);
  ana.send("scene 1");
  EXPECT_EQ(receiveOne(guest), "scene 1");
}

}  // namespace
}  // namespace zeva::relay
