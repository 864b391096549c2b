// A relay client in a process of its own, for tests that kill it: it connects to a room
// as host, guest or watcher, sends the given lines, prints every line it receives, and
// runs until the connection ends.
//   relay_peer ws://HOST:PORT/CODE host|join|watch [LINE...]
#include <cstdio>
#include <string>
#include <vector>

#include "net/relay_client.h"

int main(int argc, char** argv) {
  using namespace zeva::net;
  if (argc < 3) {
    std::fprintf(stderr, "usage: relay_peer ws://HOST:PORT/CODE host|join|watch [LINE...]\n");
    return 2;
  }
  const std::string role = argv[2];
  const std::string hello = role == "host"    ? hostHello()
                            : role == "join"  ? joinHello()
                            : role == "watch" ? watchHello()
                                              : "";
  if (hello.empty()) {
    std::fprintf(stderr, "relay_peer: the role is host, join or watch, not '%s'\n", argv[2]);
    return 2;
  }
  try {
    RelayClient client(readRelayAddress(argv[1]), hello);
    const std::vector<std::string> lines(argv + 3, argv + argc);
    if (!lines.empty()) client.send(lines);
    while (!client.ended()) {
      if (auto line = client.nextLine(std::chrono::milliseconds(100))) {
        std::printf("%s\n", line->c_str());
        std::fflush(stdout);
      }
    }
    std::printf("%s\n", client.endReason().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "relay_peer: %s\n", error.what());
    return 1;
  }
  return 0;
}
