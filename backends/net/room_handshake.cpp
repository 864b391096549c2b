/*
 * Takes a relay link from its hello to a settled seat, for guests, watchers and hosts. An expected
 * answer is returned by kind, and anything else becomes a NetworkError, with the reason inside
 * when the relay refused. Hosting builds on joining: a match answer sends the host on as a guest
 * over a second link, and the carried reason decides whether another code is drawn.
 */
#include "backends/net/room_handshake.h"

#include <chrono>
#include <optional>
#include <variant>

namespace zeva {

namespace {

// How long a relay has to answer a hello.
constexpr std::chrono::milliseconds kAnswerWait{10'000};

std::string firstLine(RelayLink& link) {
  const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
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

// The relay's answer to a hello when it is one of `Kinds`; else NetworkError, with the
// relay's reason when it refused.
template <typename... Kinds>
std::variant<Kinds...> answerOf(RelayLink& link) {
  const std::string line = firstLine(link);
  const std::optional<net::Answer> answer = net::readAnswer(line);
  if (answer) {
    if (const auto* refused = std::get_if<net::answer::Refused>(&*answer)) {
      throw NetworkError(
          "the relay refused: " + (refused->text.empty() ? "no reason given" : refused->text),
          refused->reason);
    }
    // The fold tests the answer against each of Kinds and copies a match into the narrower
    // variant; any other kind leaves this empty and ends in the error below.
    std::optional<std::variant<Kinds...>> expected;
    ((std::holds_alternative<Kinds>(*answer) ? void(expected = std::get<Kinds>(*answer)) : void()),
     ...);
    if (expected) return *expected;
  }
  throw NetworkError("the relay answered '" + line + "'");
}

}  // namespace

std::unique_ptr<RelayLink> joinRoom(const RelayDoor& door, const net::RelayAddress& address,
                                    Seat seat) {
  if (seat == Seat::kWatcher) {
    auto link = door.open(address, net::watchHello());
    answerOf<net::answer::Watching>(*link);
    return link;
  }
  std::string token = door.seatToken(address.code);
  if (!net::isSeatToken(token)) token.clear();
  auto link = door.open(address, net::joinHello(token));
  const auto joined = std::get<net::answer::Joined>(answerOf<net::answer::Joined>(*link));
  // Reached only once the relay has let the guest in: a refusal leaves by exception, and the token
  // stored earlier stays.
  door.keepSeatToken(address.code, joined.seatToken);
  return link;
}

HostedRoom hostRoom(const RelayDoor& door, const net::RelayAddress& relay, bool match) {
  HostedRoom room;
  room.address = relay;
  for (int draw = 0; draw < net::kRoomCodeDraws; ++draw) {
    room.address.code = net::drawCode(net::kRoomCodeLength, door.randomNumber);
    room.link = door.open(room.address, match ? net::matchHello() : net::hostHello());
    std::variant<net::answer::Room, net::answer::Match> answer;
    try {
      answer = answerOf<net::answer::Room, net::answer::Match>(*room.link);
    } catch (const NetworkError& error) {
      // A taken code uses up one of the kRoomCodeDraws passes. A relay that stayed silent carries
      // no refusal, so it is not retried.
      if (error.refusal() == net::Refusal::kCodeTaken) continue;
      throw;
    }
    if (const auto* stranger = std::get_if<net::answer::Match>(&answer)) {
      // The code must change before the call, since joinRoom opens this very address. The first
      // link is dropped only when the second has its seat.
      room.address.code = stranger->code;
      try {
        room.link = joinRoom(door, room.address, Seat::kGuest);
      } catch (const NetworkError& error) {
        // A stale entry (its room gone by now) costs one more try.
        if (error.refusal() == net::Refusal::kNoRoom) continue;
        throw;
      }
      room.matched = true;
    }
    return room;
  }
  throw NetworkError("the relay refused every room code drawn");
}

}  // namespace zeva
