// zeva-server's HTTP side and its handing over to WebSocket, from clients below both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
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

// Talks to a running zeva-server over loopback, largely as raw bytes, to check how it limits
// connections, answers HTTP and switches to WebSocket. A test starts its own RelayProcess, writes
// through RawSocket and reads until the relay closes or a time limit passes; RelayClient serves
// where a well-behaved player is needed. Since each test has its own relay, they can share this
// room code. Where a Site is used it is declared before the relay, so that its folder outlives the
// process serving it.
constexpr std::string_view kCode = "23456Z";
constexpr std::uint32_t kOtherAddress = 0x7f000002;  // 127.0.0.2

// A site folder of the test's own: an index, a folder and a large file.
class Site {
 public:
  explicit Site(std::size_t largeBytes = 0) {
    folder_ = scratch("site");
    fs::create_directories(folder_ / "folder");
    std::ofstream(folder_ / "index.html") << "<!doctype html><title>zeva</title>\n";
    std::ofstream(folder_ / "folder" / "index.html") << "inside\n";
    if (largeBytes > 0) std::ofstream(folder_ / "large.data") << std::string(largeBytes, 'z');
  }
  ~Site() { fs::remove_all(folder_); }
  std::string path() const { return folder_.string(); }

 private:
  fs::path folder_;
};

// Asking for the close lets readUntilClosed() return as soon as the answer is complete, not after
// its time limit.
constexpr std::string_view kClosing = "Host: 127.0.0.1\r\nConnection: close\r\n";

// `more` replaces the default header and is not added to it, so it has to bring its own Host line,
// with CRLF after each header; the last CRLF here ends the head.
std::string request(std::string_view target, std::string_view more = "Host: 127.0.0.1\r\n") {
  return "GET " + std::string(target) + " HTTP/1.1\r\n" + std::string(more) + "\r\n";
}

// The upgrade request alone, for clients that send more right behind it.
std::string upgradeRequest(std::string_view code) {
  return "GET /" + std::string(code) +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// Clients must mask their frames; a mask of four zero bytes leaves the payload as it is. The
// payload has to stay under 126 bytes, as the length values 126 and 127 announce longer forms: the
// 12 bytes of the host hello with its newline give 0x80 | 12 = 0x8c.
std::string maskedFrame(std::string_view payload) {
  std::string bytes = "\x81";
  bytes += static_cast<char>(0x80 | payload.size());
  bytes += std::string(4, '\0');
  return bytes + std::string(payload);
}

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

TEST(RelayHttp, IdleSocketsFromOneAddressLeaveRoomForEveryoneElse) {
  Site site;
  // Without the limit of 8 per address, 400 sockets could fill all 50 places; with it, 42 stay
  // open to other addresses.
  RelayProcess relay(
      {"--site", site.path(), "--max-connections", "50", "--max-connections-per-address", "8"});
  std::vector<std::unique_ptr<RawSocket>> idle;
  for (int i = 0; i < 400; ++i) {
    idle.push_back(std::make_unique<RawSocket>(relay.port(), 0, kOtherAddress));
  }
  // Keep-alive requests from that address do not hold more places either.
  for (int i = 0; i < 8; ++i) idle[static_cast<std::size_t>(i)]->write(request("/"));
  RelayClient host(relay.room(kCode), net::hostHello());
  EXPECT_EQ(receiveOne(host), "room 23456Z");
  RawSocket browser(relay.port());
  browser.write(request("/", kClosing));
  EXPECT_TRUE(browser.readUntilClosed().starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST(RelayHttp, AKeptAliveConnectionIsClosedAfterItsHundredthRequest) {
  Site site;
  RelayProcess relay({"--site", site.path()});
  RawSocket client(relay.port());
  std::string requests;
  // Sent in one go without waiting for answers. HTTP/1.1 keeps the connection by default, so the
  // relay itself must end it: 100 answers, one of them announcing the close, and one request left
  // unanswered.
  for (int i = 0; i < 101; ++i) requests += request("/");
  client.write(requests);
  const std::string answers = client.readUntilClosed();
  EXPECT_TRUE(client.closed());
  EXPECT_EQ(count(answers, "HTTP/1.1 200 OK\r\n"), 100u);
  EXPECT_EQ(count(answers, "Connection: close\r\n"), 1u);
}

TEST(RelayHttp, ASlowDownloadThatMakesProgressIsNotCut) {
  constexpr std::size_t kBytes = 4u << 20;
  Site site(kBytes);
  RelayProcess relay({"--site", site.path(), "--hello-seconds", "0.5"});
  // A small receive buffer keeps the kernel from taking much of the file ahead, so the relay
  // really waits for this slow reader.
  RawSocket client(relay.port(), 16384);
  client.write(request("/large.data", kClosing));
  std::string got;
  char buffer[65536];
  // About 2.5 MB a second: the download lasts well past the hello's deadline.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    // At most 64 KiB is read per 25 ms pause, so 4 MiB takes at least 64 rounds or 1.6 s, over
    // three times the half second given to the hello.
    const auto read = ::recv(client.descriptor(), buffer, sizeof buffer, 0);
    if (read <= 0) break;
    got.append(buffer, static_cast<std::size_t>(read));
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_NE(got.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(got.size() - got.find("\r\n\r\n") - 4, kBytes);
}

TEST(RelayHttp, BytesRightBehindTheUpgradeAreReadAsWebSocketFrames) {
  RelayProcess relay;
  {
    RawSocket host(relay.port());
    host.write(upgradeRequest(kCode) + maskedFrame("zeva 1 host\n"));
    const std::string answer = host.readUntilClosed(2s);
    EXPECT_NE(answer.find("room 23456Z\n"), std::string::npos) << answer;
  }
  // Not a frame: the connection fails, and the room never opens.
  RawSocket host(relay.port());
  // The upgrade is valid, so 101 still comes; then `z`, 0x7a, stands where a frame's first byte
  // belongs, with reserved bits set that no extension agreed on.
  host.write(upgradeRequest("23456A") + "zeva 1 host\n\xff\n");
  const std::string answer = host.readUntilClosed();
  EXPECT_TRUE(host.closed());
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 101")) << answer;
  EXPECT_EQ(answer.find("room 23456A"), std::string::npos) << answer;
}

TEST(RelayHttp, AnUpgradeWithABodyIsRefused) {
  RelayProcess relay;
  for (const std::string_view encodings :
       {"Transfer-Encoding: chunked\r\n",
        "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"}) {
    RawSocket host(relay.port());
    std::string chunked = upgradeRequest(kCode);
    chunked.insert(chunked.find("\r\n") + 2, encodings);
    host.write(chunked + "0\r\n\r\n" + maskedFrame("zeva 1 host\n"));
    const std::string answer = host.readUntilClosed(2s);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << encodings << answer;
  }
}

TEST(RelayHttp, OnlyPagesOfTheRelaysOwnOriginsMayOpenWebSockets) {
  RelayProcess relay;
  struct Case {
    std::string host, origin;
    bool allowed;
  };
  const std::string port = relay.port();
  // In the third case Host and Origin agree and it is still refused, so comparing the two is not
  // enough; in the fourth just the port differs. The socket goes to loopback in all four.
  const std::vector<Case> cases = {
      {"127.0.0.1:" + port, "http://127.0.0.1:" + port, true},
      {"localhost:" + port, "http://localhost:" + port, true},
      // A name that was made to resolve to the relay is not its origin.
      {"rebound.example:" + port, "http://rebound.example:" + port, false},
      {"127.0.0.1:" + port, "http://127.0.0.1:1", false},
  };
  for (const auto& test : cases) {
    RawSocket client(relay.port());
    client.write("GET /23456Z HTTP/1.1\r\nHost: " + test.host +
                 "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nOrigin: " + test.origin +
                 "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 "Sec-WebSocket-Version: 13\r\n\r\n");
    const std::string answer = client.readUntilClosed(300ms);
    EXPECT_EQ(answer.starts_with("HTTP/1.1 101"), test.allowed) << test.origin << "\n" << answer;
  }
}

TEST(RelayHttp, RequestsGetTheAnswersThatHttpPrescribes) {
  Site site;
  RelayProcess relay({"--site", site.path()});
  std::string manyHeaders;
  // The headers come to 10 * 19 + 90 * 20 + 900 * 21 = 20890 bytes under a short target, so it is
  // they and not the URL that are refused.
  for (int i = 0; i < 1000; ++i) manyHeaders += "X-Header-" + std::to_string(i) + ": value\r\n";
  struct Case {
    std::string request;
    std::string answer;  // the start of the status line
    std::string header;  // a header line the answer must have, if any
  };
  // Host is required in HTTP/1.1 but not in 1.0, hence 400 beside 200; a target may be a whole
  // URL; and the redirect for a folder has to carry the query along.
  const std::vector<Case> cases = {
      {"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.1 405", "Allow: GET, HEAD\r\n"},
      {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400", ""},
      {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 200", ""},
      {request("http://127.0.0.1/folder/", kClosing), "HTTP/1.1 200", ""},
      {"NOT A REQUEST\r\n\r\n", "HTTP/1.1 400", ""},
      {request("/" + std::string(10000, 'a')), "HTTP/1.1 414", ""},
      {request("/", "Host: 127.0.0.1\r\n" + manyHeaders), "HTTP/1.1 431", ""},
      {request("/folder", kClosing), "HTTP/1.1 301", "Location: /folder/\r\n"},
      {request("/folder?x=1", kClosing), "HTTP/1.1 301", "Location: /folder/?x=1\r\n"},
  };
  for (const auto& test : cases) {
    RawSocket client(relay.port());
    client.write(test.request);
    const std::string answer = client.readUntilClosed(1s);
    EXPECT_TRUE(answer.starts_with(test.answer)) << test.request.substr(0, 60) << "\n" << answer;
    if (!test.header.empty()) {
      EXPECT_NE(answer.find(test.header), std::string::npos) << answer;
    }
  }
}

TEST(RelayHttp, AMessageOverTheLimitIsClosedWithItsReason) {
  RelayProcess relay;
  RelayClient host(relay.room(kCode), net::hostHello());
  ASSERT_EQ(receiveOne(host), "room 23456Z");
  host.send(std::string(5000, 'x'));
  EXPECT_TRUE(waitForEnd(host, 5s));
  EXPECT_EQ(host.endReason(), "the relay closed the connection: message too long");
}

TEST(RelayHttp, ACloseWithACodeOrReasonThatRfc6455RefusesIsNotEchoed) {
  RelayProcess relay;
  struct Case {
    std::uint16_t code;
    std::string reason;
    bool echoed;
  };
  // 1000 and 4999 may be sent; 5000 and 65535 lie beyond the defined ranges, 1005 is reserved for
  // local use and must not be sent, and the bytes ff fe are not UTF-8, which a reason must be.
  const std::vector<Case> cases = {
      {1000, "bye", true}, {4999, "", true},  {5000, "", false},
      {65535, "", false},  {1005, "", false}, {1000, "\xff\xfe", false},
  };
  for (const auto& test : cases) {
    RawSocket client(relay.port());
    ASSERT_TRUE(client.upgrade(kCode).starts_with("HTTP/1.1 101"));
    std::string payload;
    payload += static_cast<char>(test.code >> 8);
    payload += static_cast<char>(test.code & 0xff);
    payload += test.reason;
    std::string frame = "\x88";
    frame += static_cast<char>(0x80 | payload.size());
    frame += std::string(4, '\0');
    client.write(frame + payload);
    const std::string answer = client.readUntilClosed(3s);
    EXPECT_TRUE(client.closed()) << test.code;
    // The expected echo is the code alone, high byte first and unmasked as a server's frame is: 88
    // 02 03 e8 for 1000, without the reason `bye`.
    const std::string echo = std::string("\x88") + static_cast<char>(2) + payload.substr(0, 2);
    EXPECT_EQ(answer.starts_with(echo), test.echoed) << test.code << " " << test.reason;
  }
}

TEST(RelayHttp, TheHellosTimeIsCountedFromTheConnection) {
  RelayProcess relay({"--hello-seconds", "2"});
  RawSocket client(relay.port());
  const auto connected = std::chrono::steady_clock::now();
  // Leaves half a second of the two: counted from the connection the refusal is due at 2 s,
  // counted from the upgrade at 3.5 s, and the bound of 3 s tells them apart.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(client.upgrade(kCode).starts_with("HTTP/1.1 101"));
  EXPECT_EQ(client.readFrame(), "refused no hello in time\n");
  // Well before 1.5 s and another 2 s have passed.
  EXPECT_LT(std::chrono::steady_clock::now() - connected, 3s);
}

}  // namespace
}  // namespace zeva::relay
