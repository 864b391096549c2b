/*
 * Waits for a relay's first reply to a hello and checks that it is an expected one. Both entry
 * points share one timed wait and one word check, which turns a refusal or a foreign answer into
 * NetworkError. They take a single line, so whatever follows it stays on the link for the caller.
 */
#include "backends/net/relay_link.h"

#include <algorithm>

#include "net/protocol.h"

namespace zeva {

namespace {

std::string answerLine(RelayLink& link, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::optional<std::string> line;
  // A link may wake before its time (the page's does, for the browser's turn).
  while (!line && !link.ended() && std::chrono::steady_clock::now() < deadline) {
    line = link.nextLine(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
  }
  if (!line) {
    throw NetworkError("the relay did not answer" +
                       (link.ended() ? ": " + link.endReason() : std::string()));
  }
  return *line;
}

// The loop runs once even for an empty line, so words[0] exists. "refused" and its space fill 8
// characters, so "refused full" gives the reason "full".
std::vector<std::string> answerWords(const std::string& line, std::string_view expected) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t space = std::min(line.find(' ', at), line.size());
    words.push_back(line.substr(at, space - at));
    at = space + 1;
  }
  if (words[0] == "refused") {
    throw NetworkError("the relay refused: " +
                       (line.size() > 8 ? line.substr(8) : std::string("no reason given")));
  }
  if (words[0] != expected) throw NetworkError("the relay answered '" + line + "'");
  return words;
}

}  // namespace

std::vector<std::string> helloAnswer(RelayLink& link, std::string_view expected,
                                     std::chrono::milliseconds wait) {
  return answerWords(answerLine(link, wait), expected);
}

// Nothing means the relay answered "room"; any other line without a code throws in answerWords.
std::optional<std::string> matchAnswer(RelayLink& link, std::chrono::milliseconds wait) {
  const std::string line = answerLine(link, wait);
  if (auto code = net::readMatchAnswer(line)) return code;
  answerWords(line, "room");
  return std::nullopt;
}

}  // namespace zeva
