#include "backends/web/web_relay.h"

#include <cstdlib>

// The page's side, in backends/web/bridge.js. A link is a number of the page's own.
extern "C" {
int zeva_bridge_relay_open(const char* url, const char* hello);
void zeva_bridge_relay_send(int link, const char* message);
char* zeva_bridge_relay_take(int link);  // the next line, malloc'ed; null when none
int zeva_bridge_relay_pending(int link);
void zeva_bridge_relay_wait(int link, int milliseconds);
bool zeva_bridge_relay_over(int link);
char* zeva_bridge_relay_reason(int link);
void zeva_bridge_relay_close(int link);
}

namespace zeva {

namespace {

std::string takeText(char* text) {
  if (text == nullptr) return {};
  std::string copy(text);
  std::free(text);
  return copy;
}

}  // namespace

WebRelayLink::WebRelayLink(const std::string& url, const std::string& hello)
    : id_(zeva_bridge_relay_open(url.c_str(), hello.c_str())) {}

WebRelayLink::~WebRelayLink() { zeva_bridge_relay_close(id_); }

void WebRelayLink::send(const std::vector<std::string>& lines) {
  std::string message;
  for (const auto& line : lines) message += line + "\n";
  zeva_bridge_relay_send(id_, message.c_str());
}

std::optional<std::string> WebRelayLink::take() {
  char* line = zeva_bridge_relay_take(id_);
  if (line == nullptr) return std::nullopt;
  return takeText(line);
}

std::optional<std::string> WebRelayLink::nextLine(std::chrono::milliseconds wait) {
  if (auto line = take()) return line;
  // Asleep only when there is something to wait for: a zero wait is a look, not a yield.
  if (wait.count() <= 0 || zeva_bridge_relay_over(id_)) return std::nullopt;
  zeva_bridge_relay_wait(id_, static_cast<int>(wait.count()));
  return take();
}

bool WebRelayLink::ended() {
  return zeva_bridge_relay_over(id_) && zeva_bridge_relay_pending(id_) == 0;
}

std::string WebRelayLink::endReason() { return takeText(zeva_bridge_relay_reason(id_)); }

}  // namespace zeva
