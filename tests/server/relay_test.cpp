// zeva-server over loopback, with real WebSocket clients.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "net/relay_client.h"
#include "tests/server/raw_socket.h"
#include "tests/server/relay_process.h"

namespace zeva::relay {
namespace {

using namespace std::chrono_literals;
using net::RelayClient;

// Drives a real relay process through its rooms: a host opens one, a guest and watchers follow its
// stream, and the tests check what each side receives when someone joins, leaves, misbehaves or
// dies. RelayClient plays the well-behaved peers, and RawSocket those that must stall, send
// partial data or add headers of their own. Lines are consumed in order, so a test first reads the
// greetings and notices it expects, and the next receive then shows exactly what followed. Asking
// receive for one line more than expected is how several tests prove that nothing else came.
constexpr std::string_view kCode = "23456Z";

// The path is built from the source directory, so the working directory doesn't matter. A file
// that can't be opened gives no lines instead of an error.
std::vector<std::string> recordingLines() {
  std::ifstream file(std::string(ZEVA_SOURCE_DIR) + "/tests/recordings/demo_hit.rec");
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST(Relay, GuestAndWatchersGetTheHostsStreamByteForByteAndKeysReachTheHostOnly) {
  RelayProcess relay;
  RelayClient host(relay.room(kCode), net::hostHello());
  ASSERT_EQ(receiveOne(host), "room 23456Z");
  const auto lines = recordingLines();
  const std::size_t half = lines.size() / 2;
  RelayClient guest(relay.room(kCode), net::joinHello());
  const std::string joined = receiveOne(guest);
  ASSERT_TRUE(joined.starts_with("joined 23456Z ")) << joined;
  ASSERT_EQ(receiveOne(host), "guest joined");
  RelayClient watcher(relay.room(kCode), net::watchHello());
  ASSERT_EQ(receiveOne(watcher), "watching 23456Z");
  // Sent a few lines at a time, as a game writes them.
  for (std::size_t at = 0; at < half; at += 7) {
    host.send(std::vector<std::string>(lines.begin() + at, lines.begin() + std::min(at + 7, half)));
  }
  guest.send(net::keyLine({"%0D"}));
  guest.send(net::keyLine({"%00K", "C"}));
  // The "guest joined" notice was read above, so the two key lines must be the next things the
  // host hears.
  EXPECT_EQ(receive(host, 2), (std::vector<std::string>{"key %0D", "key %00K C"}));
  // Joins after the first half was sent, yet is held below to the same full stream as the others,
  // so the relay has to replay what it missed.
  RelayClient late(relay.room(kCode), net::watchHello());
  ASSERT_EQ(receiveOne(late), "watching 23456Z");
  for (std::size_t at = half; at < lines.size(); ++at) host.send(lines[at]);
  host.close();

  std::vector<std::string> expected = lines;
  expected.push_back("host left");
  for (RelayClient* follower : {&guest, &watcher, &late}) {
    // One line more than expected is asked for, so a surplus line would make the comparison fail.
    // Without one, receive returns as soon as the connection ends.
    EXPECT_EQ(receive(*follower, expected.size() + 1), expected);
    EXPECT_TRUE(waitForEnd(*follower, 5s));
    EXPECT_EQ(follower->endReason(), "the relay closed the connection: host left");
  }
}

TEST(Relay, AKilledHostIsReportedToEveryoneWithinASecond) {
  RelayProcess relay;
  RelayClient host(relay.room(kCode), net::hostHello());
  ASSERT_EQ(receiveOne(host), "room 23456Z");
  RelayClient guest(relay.room(kCode), net::joinHello());
  RelayClient watcher(relay.room(kCode), net::watchHello());
  host.send("scene 1");
  // Reads the greeting and "scene 1", so that the next line each follower sees can only be news of
  // the host's end.
  receive(guest, 2);
  receive(watcher, 2);
  host.abort();
  for (RelayClient* follower : {&guest, &watcher}) {
    // The one second given to receive is the limit under test: a later notice leaves the vector
    // empty and the comparison fails.
    EXPECT_EQ(receive(*follower, 1, 1s), std::vector<std::string>{"host left"});
  }
}

TEST(Relay, AHostProcessKilledMidBattleIsReportedWithinASecondAndNoOtherRoomNotices) {
  RelayProcess relay;
  // A second room on the same relay serves as the control: it must still stream after the first
  // room's host has died.
  RelayClient otherHost(relay.room("ABCDEF"), net::hostHello());
  ASSERT_EQ(receiveOne(otherHost), "room ABCDEF");
  RelayClient otherWatcher(relay.room("ABCDEF"), net::watchHello());
  ASSERT_EQ(receiveOne(otherWatcher), "watching ABCDEF");

  // The first word is the program's own path, as argv expects; then come the room's URL, the role
  // and the lines to send. argv points into these strings, so they must stay unchanged until the
  // process is started.
  std::vector<std::string> arguments = {ZEVA_RELAY_PEER, relay.room(kCode).url(), "host",
                                        "zeva-recording 1", "scene 1"};
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t host = 0;
  ASSERT_EQ(posix_spawn(&host, ZEVA_RELAY_PEER, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its copy of the write end, so that if the child dies early the read below
  // sees the end of the pipe and doesn't sit out the wait.
  close(out[1]);
  std::string said;
  // Reads byte by byte up to the first newline and takes nothing beyond it. Ten silent seconds or
  // a closed pipe end the loop, and the check below then shows what was said.
  for (char character = 0; said.find('\n') == std::string::npos;) {
    pollfd ready{out[0], POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0 || read(out[0], &character, 1) != 1) break;
    said += character;
  }
  // The pipe stays open while the host lives: it prints what it hears ("guest joined"),
  // and a closed pipe would end it before the test does.
  ASSERT_EQ(said, "room 23456Z\n");

  RelayClient guest(relay.room(kCode), net::joinHello());
  RelayClient watcher(relay.room(kCode), net::watchHello());
  for (RelayClient* follower : {&guest, &watcher}) {
    // Three lines are the greeting and the two the host process sent, so "scene 1" is at index 2.
    const auto lines = receive(*follower, 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "scene 1");
  }
  // SIGKILL can't be caught, so the host process has no chance to say goodbye; the relay must
  // notice from the connection alone. waitpid then reaps the child.
  kill(host, SIGKILL);
  waitpid(host, nullptr, 0);
  close(out[0]);
  for (RelayClient* follower : {&guest, &watcher}) {
    EXPECT_EQ(receive(*follower, 1, 1s), std::vector<std::string>{"host left"});
  }
  otherHost.send("scene 2");
  // Being the very next line, "scene 2" also shows that no word of the other room's end came here.
  EXPECT_EQ(receiveOne(otherWatcher), "scene 2");
}

TEST(Relay, ARejoinWithTheTokenTakesTheSeatBackAndCatchesUp) {
  RelayProcess relay;
  RelayClient host(relay.room(kCode), net::hostHello());
  receiveOne(host);
  std::string token;
  {
    RelayClient guest(relay.room(kCode), net::joinHello());
    token = receiveOne(guest).substr(std::string("joined 23456Z ").size());
    host.send("scene 1");
    receiveOne(guest);
    guest.abort();
  }
  // Waiting for "guest left" matters: the seat is known to be empty when the stranger asks for it,
  // so the refusal shows it is being kept for the holder of the token.
  EXPECT_EQ(receive(host, 2), (std::vector<std::string>{"guest joined", "guest left"}));
  RelayClient stranger(relay.room(kCode), net::joinHello());
  EXPECT_EQ(receiveOne(stranger), "refused no such room");
  RelayClient back(relay.room(kCode), net::joinHello(token));
  // The same token comes back, and the stream is replayed from its start, including the line
  // already read before the connection broke.
  EXPECT_EQ(receive(back, 2), (std::vector<std::string>{"joined 23456Z " + token, "scene 1"}));
  // This is the host's next line after "guest left", so it heard nothing of the refused stranger.
  EXPECT_EQ(receiveOne(host), "guest joined");
}

TEST(Relay, RefusalsAreOneLineAndNobodyElseNotices) {
  // With room for one watcher, the one below fills the room. Two keys a second let the guest's
  // third key in a single message break the limit.
  RelayProcess relay({"--max-watchers", "1", "--max-keys-per-second", "2"});
  RelayClient host(relay.room(kCode), net::hostHello());
  receiveOne(host);
  RelayClient watcher(relay.room(kCode), net::watchHello());
  receiveOne(watcher);
  struct Case {
    std::string code, hello, answer;
  };
  // Each case breaks one rule while the host and the watcher are in place: the code is taken, the
  // watcher's place is full, and ABCDEF was never opened. A full room and a missing one get the
  // same answer.
  const std::vector<Case> cases = {
      {"23456Z", "zeva 2 watch",
       "refused protocol version 2 is not spoken here; this relay speaks 1"},
      {"23456Z", "zeva 1 watch", "refused no such room"},  // full
      {"ABCDEF", "zeva 1 watch", "refused no such room"},
      {"23456Z", "zeva 1 host", "refused room code taken"},
      {"23456Z", "hello", "refused bad hello"},
  };
  for (const auto& test : cases) {
    RelayClient client(relay.room(test.code), test.hello);
    // Two lines are asked for and one is expected, so a second line after the refusal would fail
    // the test.
    EXPECT_EQ(receive(client, 2), std::vector<std::string>{test.answer}) << test.hello;
    EXPECT_TRUE(waitForEnd(client, 5s));
  }
  RelayClient guest(relay.room(kCode), net::joinHello());
  receiveOne(guest);
  guest.send(std::vector<std::string>{"key A", "key B", "key C"});
  EXPECT_TRUE(waitForEnd(guest, 5s));
  EXPECT_EQ(guest.endReason(), "the relay closed the connection: too many keys per second");
  // An oversized message is closed by the WebSocket itself.
  RelayClient big(relay.room(kCode), net::joinHello());
  big.send(std::string(5000, 'x'));
  EXPECT_TRUE(waitForEnd(big, 5s));

  host.send("scene 1");
  // "guest joined" comes first, so none of the refused clients was announced to the host. Keys A
  // and B got through before the third one ended the guest's connection.
  EXPECT_EQ(receive(host, 4),
            (std::vector<std::string>{"guest joined", "key A", "key B", "guest left"}));
  EXPECT_EQ(receiveOne(watcher), "scene 1");
}

TEST(Relay, ATrustedBalancerNamesTheClientForTheLimitsPerAddress) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> forwardedFor;  // one host each
    std::vector<std::string> answers;
  };
  const std::vector<std::string> trusted = {"--max-rooms-per-address", "1", "--trusted-proxy",
                                            "127.0.0.1"};
  const std::vector<Case> cases = {
      {trusted,
       {"::1", "::1, 127.0.0.1", "::1"},
       {"room 23456A", "room 23456B", "refused too many rooms from this address"}},
      // A header that names no address leaves the balancer's own.
      {trusted, {"", "nonsense"}, {"room 23456A", "refused too many rooms from this address"}},
      // From anyone else the header counts for nothing.
      {{"--max-rooms-per-address", "1", "--trusted-proxy", "::1"},
       {"::1", "127.0.0.1"},
       {"room 23456A", "refused too many rooms from this address"}},
  };
  for (const auto& test : cases) {
    RelayProcess relay(test.options);
    // Keeps each connection open for the whole case; a closed one would end its room, and the
    // limit could no longer be reached.
    std::vector<std::unique_ptr<RawSocket>> hosts;
    for (std::size_t i = 0; i < test.forwardedFor.size(); ++i) {
      // Each attempt gets its own code, 23456A, then 23456B and so on, so a refusal can't be about
      // a code already taken.
      const std::string code = "23456" + std::string(1, static_cast<char>('A' + i));
      hosts.push_back(std::make_unique<RawSocket>(relay.port()));
      const std::string header =
          test.forwardedFor[i].empty() ? "" : "X-Forwarded-For: " + test.forwardedFor[i] + "\r\n";
      // Even a client over the limit gets its upgrade; the refusal comes only as the answer to its
      // hello.
      ASSERT_TRUE(hosts.back()->upgrade(code, header).starts_with("HTTP/1.1 101"));
      hosts.back()->frame("zeva 1 host\n");
      EXPECT_EQ(hosts.back()->readFrame(), test.answers[i] + "\n") << test.forwardedFor[i];
    }
  }
}

TEST(Relay, AFloodOfConnectionsFromOneAddressLeavesTheOthersAlone) {
  RelayProcess relay({"--max-connections-per-second", "5", "--max-connections-per-address", "8"});
  RelayClient host(relay.room(kCode), net::hostHello());
  ASSERT_EQ(receiveOne(host), "room 23456Z");
  RelayClient watcher(relay.room(kCode), net::watchHello());
  ASSERT_EQ(receiveOne(watcher), "watching 23456Z");
  // From 127.0.0.2, a hundred upgrades at once, kept open.
  constexpr std::uint32_t kFlooder = 0x7f000002;
  // Holding the sockets here keeps them open, so they go on counting against the limit per
  // address. The host and the watcher come from another address and have a count of their own.
  std::vector<std::unique_ptr<RawSocket>> flood;
  std::size_t upgraded = 0;
  std::size_t refused = 0;
  for (int i = 0; i < 100; ++i) {
    flood.push_back(std::make_unique<RawSocket>(relay.port(), 0, kFlooder));
    // The host sends its line only after a successful upgrade, and the watcher is expected to get
    // all hundred lines. The test therefore relies on refusals arriving as a frame after the
    // upgrade, not as a failed upgrade.
    if (!flood.back()->upgrade(kCode).starts_with("HTTP/1.1 101")) continue;
    ++upgraded;
    flood.back()->frame("zeva 1 watch\n");
    refused += flood.back()->readFrame().starts_with("refused too many connections");
    host.send("t 1 " + std::to_string(i));
  }
  // Eight connections per address leave 92 of the 100 to be refused; 90 allows a little slack.
  EXPECT_GE(refused, 90u) << upgraded << " upgraded";
  // The room's own streamed on, line by line, and a newcomer still gets in.
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) expected.push_back("t 1 " + std::to_string(i));
  EXPECT_EQ(receive(watcher, expected.size()), expected);
  RelayClient late(relay.room(kCode), net::watchHello());
  EXPECT_EQ(receiveOne(late), "watching 23456Z");
}

TEST(Relay, AClientThatHangsHalfwayIsTimedOut) {
  RelayProcess relay({"--hello-seconds", "0.3"});
  RawSocket halfRequest(relay.port());
  // Stops inside the Host header, so the blank line that ends a request never comes.
  halfRequest.write("GET / HTTP/1.1\r\nHost: 127");
  RawSocket halfFrame(relay.port());
  ASSERT_TRUE(halfFrame.upgrade(kCode).starts_with("HTTP/1.1 101"));
  // The full hello "zeva 1 watch\n" has 13 characters, of which only the first 6 are given here.
  halfFrame.frame("zeva 1", 13);
  EXPECT_TRUE(halfRequest.closedByPeer());
  EXPECT_TRUE(halfFrame.closedByPeer());
}

TEST(Relay, AWatcherThatStopsReadingIsDroppedWithoutDelayingAnyone) {
  // Two watchers are the limit, so the stuck one and the healthy one fill the room. That makes the
  // last check meaningful: a third gets in only if the stuck one was dropped.
  RelayProcess relay({"--max-watchers", "2", "--max-queue-bytes", "65536"});
  RelayClient host(relay.room(kCode), net::hostHello());
  receiveOne(host);
  RawSocket stuck(relay.port(), 4096);
  ASSERT_TRUE(stuck.upgrade(kCode).starts_with("HTTP/1.1 101"));
  stuck.frame("zeva 1 watch\n");
  RelayClient watcher(relay.room(kCode), net::watchHello());
  ASSERT_EQ(receiveOne(watcher), "watching 23456Z");
  const std::string line(400, 'x');
  constexpr std::size_t kLines = 8000;  // 3.2 MB, past every buffer on the way
  for (std::size_t i = 0; i < kLines; i += 10) host.send(std::vector<std::string>(10, line));
  // The healthy watcher must get all 8000 lines although the other never reads; a relay that
  // waited for the slow one would run out the 30 seconds.
  EXPECT_EQ(receive(watcher, kLines, 30s).size(), kLines);
  // The stuck watcher's place is free again.
  RelayClient another(relay.room(kCode), net::watchHello());
  EXPECT_EQ(receiveOne(another), "watching 23456Z");
}

TEST(Relay, ARelayKilledEndsItsClientsWithOneLineAndANewOneWorks) {
  std::string port;
  {
    RelayProcess relay;
    port = relay.port();
    RelayClient host(relay.room(kCode), net::hostHello());
    RelayClient guest(relay.room(kCode), net::joinHello());
    receiveOne(host);
    receiveOne(guest);
    // A killed relay can't send a closing message, so the clients report a lost connection, unlike
    // in the SIGTERM test below. What follows the colon isn't compared.
    relay.stop(SIGKILL);
    for (RelayClient* client : {&host, &guest}) {
      EXPECT_TRUE(waitForEnd(*client, 5s));
      EXPECT_TRUE(client->endReason().starts_with("the connection to the relay was lost: "))
          << client->endReason();
    }
  }
  // Takes the very port of the killed relay, so this also checks that it can be bound again
  // straight away.
  RelayProcess again({}, "127.0.0.1:" + port);
  RelayClient host(again.room(kCode), net::hostHello());
  EXPECT_EQ(receiveOne(host), "room 23456Z");
}

TEST(Relay, AStoppedRelaySaysItIsGoingAway) {
  RelayProcess relay;
  // Despite its name this client sends the host's hello, so it opens the room itself and needs no
  // other peer.
  RelayClient watcher(relay.room(kCode), net::hostHello());
  receiveOne(watcher);
  // Status 0 means the relay ended by itself on the signal; stop would kill it after 5 seconds.
  EXPECT_EQ(relay.stop(SIGTERM), 0);
  EXPECT_TRUE(waitForEnd(watcher, 5s));
  EXPECT_EQ(watcher.endReason(), "the relay closed the connection: the relay is shutting down");
}

TEST(Relay, PagesOfOtherOriginsNeedToBeListed) {
  RelayProcess relay({"--allow-origin", "https://zeva.example"});
  struct Case {
    std::string origin;
    bool allowed;
  };
  // The relay's own address is allowed without being listed, but the same host with another port
  // is not, so the port is part of the comparison.
  const std::vector<Case> cases = {
      {"", true},
      {"http://127.0.0.1:" + relay.port(), true},
      {"https://zeva.example", true},
      {"https://evil.example", false},
      {"http://127.0.0.1:1", false},
  };
  for (const auto& test : cases) {
    net::ClientSettings settings;
    settings.origin = test.origin;
    if (test.allowed) {
      RelayClient client(relay.room(kCode), net::watchHello(), settings);
      // No room was opened, so this refusal is the good outcome: the client got past the origin
      // check and had its hello answered. An origin that isn't allowed fails earlier, while the
      // client is being constructed.
      EXPECT_EQ(receiveOne(client), "refused no such room") << test.origin;
    } else {
      EXPECT_THROW(RelayClient(relay.room(kCode), net::watchHello(), settings), net::RelayError)
          << test.origin;
    }
  }
}

}  // namespace
}  // namespace zeva::relay
