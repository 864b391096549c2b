// zeva-server as its operator sees it: its log, its metrics, its signals, its page's caching.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "net/relay_client.h"
#include "tests/server/raw_socket.h"
#include "tests/server/relay_process.h"
#include "tests/server/scratch.h"

namespace zeva::relay {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using net::RelayClient;

// Runs a real zeva-server process in each test and judges it from outside, by what it logs,
// prints, answers over HTTP and returns as exit status. Tests of the log start the relay through
// loggedRelay, let clients act, stop it, and only then read the whole file with fileText, because
// the closing lines are written during shutdown. Tests of plain HTTP fetch an answer with get and
// pick a field out of it with headerOf. The tests share the room code kCode but no relay, so none
// sees another's rooms or counters.
constexpr std::string_view kCode = "23456Z";

// A relay whose standard error goes to a file.
RelayProcess loggedRelay(const fs::path& log, std::vector<std::string> options = {},
                         const std::string& listen = "127.0.0.1:0") {
  // The shell only sets up the redirection; exec then replaces it with the server, so pid() is the
  // server's own and signals reach it directly. The word "sh" fills $0, which makes "$@" begin at
  // the server's path. The log path goes into the script unquoted, so it must hold no spaces or
  // shell characters. Standard output is left alone because RelayProcess reads the port from it.
  RelayProcess::Command command{
      {"/bin/sh", "-c", "exec \"$@\" 2>" + log.string(), "sh", ZEVA_SERVER, "--listen", listen}};
  command.words.insert(command.words.end(), options.begin(), options.end());
  return RelayProcess(command);
}

// Opens the file anew each time, so a caller that polls sees what was appended since. A file that
// can't be opened reads as empty text.
std::string fileText(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Extra headers in `more` must each end with \r\n, since they are pasted in before the last
// header. "Connection: close" asks the relay to end the connection, which is what the read waits
// for.
std::string get(const std::string& port, std::string_view target, std::string_view more = {}) {
  RawSocket client(port);
  client.write("GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               std::string(more) + "Connection: close\r\n\r\n");
  return client.readUntilClosed(5s);
}

// The leading \r\n ties the name to the start of a line, and the match is case-sensitive. A
// missing header gives "", the same as an empty one.
std::string headerOf(const std::string& answer, const std::string& name) {
  const auto at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // Skips the \r\n, the name, the colon and the space: for "ETag" that is 4 + 4 = 8 characters.
  const auto start = at + name.size() + 4;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

TEST(RelayOperator, EveryConnectionAndRoomIsLoggedWithoutSeatTokensAndAHangupIsIgnored) {
  const auto log = scratch("log");
  std::string token;
  {
    auto relay = loggedRelay(log);
    RelayClient host(relay.room(kCode), net::hostHello());
    ASSERT_EQ(receiveOne(host), "room 23456Z");
    RelayClient guest(relay.room(kCode), net::joinHello());
    const std::string joined = receiveOne(guest);
    // The token is the last word of "joined 23456Z TOKEN".
    token = joined.substr(joined.rfind(' ') + 1);
    // This must stay the third connection, after host and guest, because the log is searched for
    // its refusal under id=3.
    RelayClient stranger(relay.room("ABCDEF"), net::watchHello());
    EXPECT_EQ(receiveOne(stranger), "refused no such room");
    kill(relay.pid(), SIGHUP);
    // It has taken the hangup, and is still there.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The signal is handled at some later moment, so the log is polled. If the line never comes,
    // the loop gives up after 5 seconds and the check of the log below reports it.
    while (fileText(log).find("<5>SIGHUP ignored") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    RelayClient watcher(relay.room(kCode), net::watchHello());
    EXPECT_EQ(receiveOne(watcher), "watching 23456Z");
    // The order decides the logged reasons: the guest goes first and is logged as having closed
    // itself, while the watcher stays until the host's leaving ends it with "host left". Stopping
    // the relay before the watcher has ended could give it another reason.
    guest.close();
    host.close();
    EXPECT_TRUE(waitForEnd(watcher, 5s));
    EXPECT_EQ(relay.stop(SIGTERM), 0);
  }
  const std::string text = fileText(log);
  fs::remove(log);
  // Lines are looked for as fragments, in any order. Those with a part that varies, such as the
  // port or the seconds, stop short of it; a closing \n pins the end of the line.
  for (const std::string line : {
           "<5>relay started listen=127.0.0.1:",
           "<6>connection opened id=1 client=127.0.0.1\n",
           "<6>room opened code=23456Z client=127.0.0.1\n",
           "code=23456Z role=guest client=127.0.0.1 reason=\"the client closed\"",
           "<6>connection refused id=3 kind=websocket code=ABCDEF role=- client=127.0.0.1 "
           "reason=\"no such room\"",
           "code=23456Z role=watcher client=127.0.0.1 reason=\"host left\"",
           "<6>room ended code=23456Z reason=\"the client closed\" seconds=",
           "<5>SIGHUP ignored",
           "<5>relay stopping on SIGTERM\n",
           "<5>relay stopped\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // A wrongly cut token would be absent from the log too, so its length is checked before its
  // absence counts as proof.
  ASSERT_EQ(token.size(), net::kSeatTokenLength);
  EXPECT_EQ(text.find(token), std::string::npos);
}

TEST(RelayOperator, EveryAddressOfBothStacksIsHeardAndAnIpv4ClientIsNamedAsSuch) {
  const auto log = scratch("log");
  {
    auto relay = loggedRelay(log, {}, "[::]:0");
    net::RelayAddress overIpv4 = relay.room(kCode);
    // The relay listens on the wildcard address, so the host it printed is replaced by a loopback
    // address of each family; the port stays.
    overIpv4.host = "127.0.0.1";
    RelayClient host(overIpv4, net::hostHello());
    ASSERT_EQ(receiveOne(host), "room 23456Z");
    net::RelayAddress overIpv6 = relay.room(kCode);
    overIpv6.host = "::1";
    RelayClient watcher(overIpv6, net::watchHello());
    EXPECT_EQ(receiveOne(watcher), "watching 23456Z");
    EXPECT_EQ(relay.stop(SIGTERM), 0);
  }
  const std::string text = fileText(log);
  fs::remove(log);
  // On a dual-stack socket an IPv4 peer appears as ::ffff:127.0.0.1. Requiring the address right
  // after "client=" rules that form out.
  EXPECT_NE(text.find("<6>room opened code=23456Z client=127.0.0.1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("role=watcher client=::1 "), std::string::npos) << text;
}

TEST(RelayOperator, MetricsAreForAllowedAddressesOnly) {
  RelayProcess relay;
  RelayClient host(relay.room(kCode), net::hostHello());
  ASSERT_EQ(receiveOne(host), "room 23456Z");
  RelayClient watcher(relay.room(kCode), net::watchHello());
  ASSERT_EQ(receiveOne(watcher), "watching 23456Z");
  host.send("scene 1");
  EXPECT_EQ(receiveOne(watcher), "scene 1");
  RelayClient stranger(relay.room("ABCDEF"), net::watchHello());
  EXPECT_EQ(receiveOne(stranger), "refused no such room");
  // The replies awaited so far show that the relay has handled each step, so the counters are
  // settled before they are read.
  EXPECT_TRUE(waitForEnd(stranger, 5s));
  const std::string answer = get(relay.port(), "/metrics");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_EQ(headerOf(answer, "Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  // The newlines around each sample make the value match whole, so 1 can't pass for 10. The 8
  // stream bytes are the seven characters of "scene 1" and its newline.
  for (const std::string line : {
           "\n# TYPE zeva_relay_rooms gauge\nzeva_relay_rooms 1\n",
           "\nzeva_relay_connections{role=\"host\"} 1\n",
           "\nzeva_relay_connections{role=\"watcher\"} 1\n",
           "\nzeva_relay_refusals_total{reason=\"no such room\"} 1\n",
           "\nzeva_relay_stream_bytes 8\n",
           "\nzeva_relay_readers_dropped_total 0\n",
       }) {
    EXPECT_NE(answer.find(line), std::string::npos) << line << "\n" << answer;
  }
  // Only ::1 is allowed here, while the request comes over IPv4 loopback.
  RelayProcess closed({"--metrics-from", "::1"});
  EXPECT_TRUE(get(closed.port(), "/metrics").starts_with("HTTP/1.1 403")) << answer;
}

TEST(RelayOperator, TheVersionEveryOptionAndABadAddressAreSaid) {
  struct Case {
    std::string options;
    std::string said;  // a part of what it prints
    int status = 0;
  };
  // A port another relay holds.
  RelayProcess busy;
  const std::string taken = "127.0.0.1:" + busy.port();
  // Status 0 is for options that print and exit, 1 for an address that can't be listened on, 2 for
  // a bad option value.
  const std::vector<Case> cases = {
      {"--version", "zeva-server " ZEVA_VERSION "\n"},
      {"--help", "--public-origin ORIGIN"},
      {"--help", "--metrics-from ADDRESS"},
      {"--help", "--version"},
      {"--listen " + taken, "<3>zeva-server: cannot listen on " + taken + ": ", 1},
      {"--metrics-from everyone", "--metrics-from: 'everyone' is not an IP address\n", 2},
      {"--public-origin zeva.example", "--public-origin takes an origin", 2},
  };
  for (const auto& test : cases) {
    // The shell splits the options at spaces and joins both output streams. Each case must make
    // the server exit by itself, since reading goes on until its output closes.
    FILE* output = popen((std::string(ZEVA_SERVER) + " " + test.options + " 2>&1").c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, output)) > 0;) {
      text.append(buffer, got);
    }
    const int status = pclose(output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == test.status) << test.options;
    EXPECT_NE(text.find(test.said), std::string::npos) << test.options << "\n" << text;
  }
}

TEST(RelayOperator, AReturningVisitorIsAnsweredNotModifiedAndGzipGoesToWhoTakesIt) {
  const auto site = scratch("site");
  fs::create_directories(site);
  std::ofstream(site / "page.js") << "console.log('zeva');\n";
  // Deliberately not gzip data: the text shows which of the two files was sent, and that it was
  // sent unchanged.
  std::ofstream(site / "page.js.gz") << "pretend these are gzip's bytes";
  std::ofstream(site / "index.html") << "<!doctype html>\n";
  RelayProcess relay({"--site", site.string()});
  const std::string plain = get(relay.port(), "/page.js");
  ASSERT_TRUE(plain.starts_with("HTTP/1.1 200 OK\r\n")) << plain;
  EXPECT_TRUE(plain.ends_with("\r\n\r\nconsole.log('zeva');\n"));
  EXPECT_EQ(headerOf(plain, "Vary"), "Accept-Encoding");
  EXPECT_EQ(headerOf(plain, "Content-Encoding"), "");
  const std::string packed = get(relay.port(), "/page.js", "Accept-Encoding: gzip, br\r\n");
  EXPECT_TRUE(packed.ends_with("\r\n\r\npretend these are gzip's bytes"));
  EXPECT_EQ(headerOf(packed, "Content-Encoding"), "gzip");
  EXPECT_EQ(headerOf(packed, "Content-Type"), "text/javascript; charset=utf-8");
  // With one tag for both forms, a cache holding the packed bytes could be told they are still
  // good for a client that wants them plain.
  EXPECT_NE(headerOf(packed, "ETag"), headerOf(plain, "ETag"));
  struct Case {
    std::string target, headers, answer;
  };
  // A matching tag or an unchanged date gives 304. The last case sends the script's tag for the
  // index page, which must not match.
  const std::vector<Case> cases = {
      {"/page.js", "If-None-Match: " + headerOf(plain, "ETag") + "\r\n", "HTTP/1.1 304"},
      {"/page.js", "If-None-Match: \"other\"\r\n", "HTTP/1.1 200"},
      {"/page.js", "If-Modified-Since: " + headerOf(plain, "Last-Modified") + "\r\n",
       "HTTP/1.1 304"},
      {"/", "If-None-Match: " + headerOf(plain, "ETag") + "\r\n", "HTTP/1.1 200"},
  };
  for (const auto& test : cases) {
    const std::string answer = get(relay.port(), test.target, test.headers);
    EXPECT_TRUE(answer.starts_with(test.answer)) << test.headers << "\n" << answer;
  }
  fs::remove_all(site);
}

}  // namespace
}  // namespace zeva::relay
