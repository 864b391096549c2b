/*
 * Keeps the relay's rooms and connections as plain state: the caller reports what happened and
 * when, then collects notices of whom to wake, close or drop. A connection enters through connect,
 * takes a role with its first line in receive, and is erased by disconnect. A host's lines go once
 * into the room's stream, which the guest and the watchers read through next, each at its own
 * cursor; answers and the guest's keys travel in a connection's `own` buffer instead. Ending a
 * connection only marks it, so its last lines can still be fetched and references to it stay good
 * until disconnect.
 */
#include "server/rooms.h"

#include <algorithm>
#include <utility>

namespace zeva::relay {
namespace {

// Compares in a time that does not depend on where two tokens first differ.
bool sameToken(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  // Differences pile up in the bits of one byte, with no early exit; only a difference in length
  // returns sooner.
  for (std::size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

std::string withNewline(std::string_view line) {
  std::string text(line);
  text += '\n';
  return text;
}

// A rate's allowance, refilled from the time passed and capped at one second's worth.
double refilled(double allowance, double since, double now, double perSecond) {
  // The floor of 1 lets a rate below one per second still save up a whole unit. At 5 per second,
  // an allowance of 2 becomes 4 after 0.4 seconds and stops at 5; a clock that steps back adds
  // nothing.
  const double burst = std::max(perSecond, 1.0);
  return std::min(burst, allowance + std::max(0.0, now - since) * perSecond);
}

}  // namespace

Chunk Chunk::own(std::string lines) {
  Chunk chunk;
  chunk.own_ = std::move(lines);
  return chunk;
}

// `bytes` has to point into `stream`. The chunk shares ownership of the stream, so the bytes
// outlast a room that is forgotten while they are being sent.
Chunk Chunk::slice(std::shared_ptr<const Stream> stream, std::string_view bytes) {
  Chunk chunk;
  chunk.stream_ = std::move(stream);
  chunk.slice_ = bytes;
  return chunk;
}

Rooms::Rooms(net::Limits limits, std::function<std::string()> drawToken,
             std::shared_ptr<Directory> directory)
    : limits_(limits), drawToken_(std::move(drawToken)), directory_(std::move(directory)) {
  // Both lambdas hold `this`, so a Rooms with its own directory must stay where it was built. The
  // clock they read is set by connect, receive and sweep; changes made through disconnect,
  // helloExpired or next see the last of those times.
  if (!directory_) {
    directory_ = std::make_shared<MemoryDirectory>(
        DirectoryTimes{}, [this] { return clock_; },
        [this](const std::string& code) { return waitsForGuest(code); });
  }
}

bool Rooms::waitsForGuest(const std::string& code) const {
  const auto place = rooms_.find(code);
  if (place == rooms_.end()) return false;
  const Room& room = place->second;
  // A seat token without a guest means the seat is kept for one who may come back, so such a room
  // is not open to strangers.
  return room.isPublic && room.host != 0 && room.guest == 0 && room.seatToken.empty();
}

// A directory out of reach must not end a battle already running here, so its failure is
// swallowed; other exceptions pass through.
void Rooms::tellDirectory(void (Directory::*change)(const std::string&), const std::string& code) {
  try {
    ((*directory_).*change)(code);
  } catch (const DirectoryUnavailable&) {
  }
}

void Rooms::connect(ConnectionId id, std::string_view code, std::string_view address, double now) {
  clock_ = now;
  // Zero stands for "nobody" in a room's host and guest, so it cannot be a connection's id.
  if (id == 0 || connections_.contains(id)) return;
  // Counted before this connection is added, hence >= below, while the address's count already
  // includes it, hence >. With both limits at 4, the fifth connection is the first refused.
  const std::size_t open = connections_.size();
  auto place = addresses_.find(address);
  if (place == addresses_.end()) {
    place = addresses_.emplace(std::string(address), Address{}).first;
    place->second.allowance = std::max(limits_.connectionsPerSecond, 1.0);
    place->second.time = now;
  }
  Address& from = place->second;
  from.allowance = refilled(from.allowance, from.time, now, limits_.connectionsPerSecond);
  from.time = now;
  // Refused connections are entered and counted too: their refusal line waits here for next, and
  // they hold their place until disconnect.
  Connection& connection = connections_[id];
  connection.address = address;
  connection.code = code;
  ++from.connections;
  if (open >= limits_.connections) {
    refuse(id, connection, net::reason::kTooManyConnections);
  } else if (from.connections > limits_.connectionsPerAddress) {
    refuse(id, connection, net::reason::kTooManyConnections);
  } else if (from.allowance < 1) {
    refuse(id, connection, net::reason::kTooFast);
  } else if (!net::isRoomCode(code)) {
    refuse(id, connection, net::reason::kNoRoom);
  }
  // A refused connection is charged as well. At 2 per second, three at the same moment find 2, 1
  // and 0, and the third is too fast. The floor at 0 keeps a flood from building up a debt.
  from.allowance = std::max(0.0, from.allowance - 1);
}

void Rooms::receive(ConnectionId id, std::string_view message, double now, bool text) {
  clock_ = now;
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  if (connection.state == State::kEnded) return;
  // Taken before hello changes the state. Failing before the greeting sends a refusal line; after
  // it, the connection is closed with the reason alone.
  const bool greeted = connection.state != State::kAwaitingHello;
  const auto fail = [&](std::string_view reason) {
    if (greeted) {
      end(id, connection, Notice::Kind::kClose, reason);
    } else {
      refuse(id, connection, reason);
    }
  };
  if (!text) return fail(net::reason::kNotText);
  if (message.size() > limits_.largestMessage) return fail(net::reason::kMessageTooLong);
  const auto split = net::splitMessage(message, limits_.longestLine);
  if (!split.refusal.empty()) return fail(split.refusal);

  std::string_view rest = message;
  std::size_t first = 0;
  if (!greeted) {
    hello(id, connection, split.lines[0], now);
    // Skips the hello and its line end: 11 bytes for a line of 10. This relies on splitMessage
    // giving at least one line when it does not refuse. What follows in the same message is
    // handled in the role just taken; a refused hello leaves kEnded, and the rest is ignored.
    rest.remove_prefix(split.lines[0].size() + 1);
    first = 1;
  }
  if (rest.empty()) return;
  switch (connection.state) {
    case State::kHost:
      hostLines(id, connection, rest);
      break;
    case State::kGuest:
      for (std::size_t i = first; i < split.lines.size(); ++i) {
        guestLine(id, connection, split.lines[i], now);
        // A bad line or too many keys ends the guest, and the lines behind it must not reach the
        // host.
        if (connection.state != State::kGuest) break;
      }
      break;
    case State::kWatcher:
      // A watcher may send its hello and nothing more, not even behind it in the same message.
      end(id, connection, Notice::Kind::kClose, net::reason::kWatcherSpoke);
      break;
    case State::kAwaitingHello:
    case State::kEnded:
      break;
  }
}

void Rooms::hello(ConnectionId id, Connection& connection, std::string_view line, double now) {
  const auto reading = net::readHello(line);
  if (!reading.hello) return refuse(id, connection, reading.refusal);
  const auto place = rooms_.find(connection.code);
  // A room can outlive its host while readers catch up. It takes no new guest or watcher then, yet
  // its code still counts as taken.
  const bool open = place != rooms_.end() && place->second.host != 0;
  const net::Role role = reading.hello->role;
  // A matcher may end up holding a room, so it passes the same checks: at its limit of rooms it is
  // refused even when a stranger is waiting.
  if (role == net::Role::kHost || role == net::Role::kMatcher) {
    if (place != rooms_.end()) return refuse(id, connection, net::reason::kCodeTaken);
    if (addresses_[connection.address].rooms >= limits_.roomsPerAddress) {
      return refuse(id, connection, net::reason::kTooManyRooms);
    }
  }
  switch (role) {
    case net::Role::kHost:
      return openRoom(id, connection, false);
    case net::Role::kMatcher:
      return match(id, connection);
    case net::Role::kGuest: {
      if (!open) return refuse(id, connection, net::reason::kNoRoom);
      Room& room = place->second;
      const std::string& token = reading.hello->seatToken;
      // A fresh seat wants no token, a seat once taken wants its own. A wrong token gets the same
      // answer as a missing room.
      if (room.seatToken.empty() ? !token.empty() : !sameToken(token, room.seatToken)) {
        return refuse(id, connection, net::reason::kNoRoom);
      }
      if (room.seatToken.empty()) room.seatToken = drawToken_();
      if (room.guest != 0) {
        const ConnectionId before = room.guest;
        end(before, connections_.at(before), Notice::Kind::kClose, net::reason::kSeatTakenBack);
      }
      room.guest = id;
      connection.state = State::kGuest;
      // The stream's size at joining, so that the backlog a late reader has yet to fetch does not
      // count as slowness in hostLines.
      connection.joinedAt = room.stream->size();
      connection.keyAllowance = std::max(limits_.keysPerSecond, 1.0);
      connection.keyTime = now;
      tell(id, net::joinedAnswer(connection.code, room.seatToken));
      tell(room.host, net::kGuestJoined);
      if (room.isPublic) tellDirectory(&Directory::seatTaken, connection.code);
      return;
    }
    case net::Role::kWatcher:
      return reading.hello->anyRoom ? watchAny(id, connection) : watch(id, connection);
  }
}

// The caller has checked that the code is free. The address's room count raised here is lowered in
// leave, through the hostAddress kept in the room.
void Rooms::openRoom(ConnectionId id, Connection& connection, bool isPublic) {
  ++addresses_[connection.address].rooms;
  Room& room = rooms_[connection.code];
  room.host = id;
  room.hostAddress = connection.address;
  room.isPublic = isPublic;
  connection.state = State::kHost;
  tell(id, net::roomAnswer(connection.code));
}

// A waiting stranger's room is taken; else this connection's room waits for one.
void Rooms::match(ConnectionId id, Connection& connection) {
  try {
    if (const auto found = directory_->take(connection.address)) {
      tell(id, net::matchAnswer(*found));
      return end(id, connection, Notice::Kind::kClose, net::kSentElsewhere);
    }
    // Offered first: a stranger's join comes through the network, after the room opens.
    directory_->offer(connection.code);
  } catch (const DirectoryUnavailable&) {
    return refuse(id, connection, net::reason::kNoMatching);
  }
  // Reached only when the offer went through, so a matcher refused above leaves no room and no
  // count behind.
  openRoom(id, connection, true);
}

void Rooms::watch(ConnectionId id, Connection& connection) {
  const auto place = rooms_.find(connection.code);
  // A full room answers like one that does not exist.
  if (place == rooms_.end() || place->second.host == 0 ||
      place->second.watchers.size() >= limits_.watchersPerRoom) {
    return refuse(id, connection, net::reason::kNoRoom);
  }
  Room& room = place->second;
  room.watchers.push_back(id);
  connection.state = State::kWatcher;
  connection.joinedAt = room.stream->size();
  tell(id, net::watchingAnswer(connection.code));
}

// A public battle here is watched at once; one on another relay is named.
void Rooms::watchAny(ConnectionId id, Connection& connection) {
  std::optional<std::string> battle;
  try {
    battle = directory_->anyBattle();
  } catch (const DirectoryUnavailable&) {
    return refuse(id, connection, net::reason::kNoMatching);
  }
  if (!battle) return refuse(id, connection, net::reason::kNoRoom);
  // A code the directory still names may have lost its host here; watch then refuses it.
  if (!rooms_.contains(*battle)) {
    tell(id, net::watchAnswer(*battle));
    return end(id, connection, Notice::Kind::kClose, net::kSentElsewhere);
  }
  // Later lookups go by connection.code, so it has to name the room watched rather than the one in
  // the address.
  connection.code = *battle;
  watch(id, connection);
}

void Rooms::hostLines(ConnectionId id, Connection& connection, std::string_view message) {
  Room& room = rooms_.at(connection.code);
  // A message that does not fit is left out whole: with a limit of 1000 and 990 stored, 10 bytes
  // go in and 11 end the host.
  if (room.stream->size() + message.size() > limits_.streamBytes) {
    // Set before end, which wakes the followers and may erase the room; next reads it once a
    // follower has the whole stream.
    room.hostGone = net::kStreamFull;
    return end(id, connection, Notice::Kind::kClose, net::reason::kStreamTooLong);
  }
  room.stream->append(message);
  for (const ConnectionId follower : followers(room)) {
    Connection& reader = connections_.at(follower);
    // With 5000 bytes at joining, a cursor still at 0 and 300 new bytes, 300 are waiting, not
    // 5300. Once the cursor has passed the joining point, the cursor counts.
    const std::size_t waiting = room.stream->size() - std::max(reader.cursor, reader.joinedAt);
    if (waiting > limits_.queueBytes) {
      end(follower, reader, Notice::Kind::kDrop, net::reason::kTooSlow);
    } else {
      notices_.push_back({Notice::Kind::kWake, follower, {}});
    }
  }
}

void Rooms::guestLine(ConnectionId id, Connection& connection, std::string_view line, double now) {
  const auto keys = net::readKeyLine(line);
  if (!keys) return end(id, connection, Notice::Kind::kClose, net::reason::kNotAKey);
  connection.keyAllowance =
      refilled(connection.keyAllowance, connection.keyTime, now, limits_.keysPerSecond);
  connection.keyTime = now;
  // A line is charged by its keys and taken whole or not at all. The allowance never exceeds one
  // second's worth, so at 10 keys per second a line of 11 always ends the guest.
  if (connection.keyAllowance < static_cast<double>(keys->size())) {
    return end(id, connection, Notice::Kind::kClose, net::reason::kTooManyKeys);
  }
  connection.keyAllowance -= static_cast<double>(keys->size());
  Room& room = rooms_.at(connection.code);
  // From here on the seat is the guest's to come back to: leave no longer offers a public room to
  // others.
  room.guestPlayed = true;
  tell(room.host, line);
}

void Rooms::tell(ConnectionId id, std::string_view line) {
  const auto found = connections_.find(id);
  // An id of 0 is never found, so telling a host or guest who is gone does nothing.
  if (found == connections_.end() || found->second.state == State::kEnded) return;
  Connection& connection = found->second;
  connection.own += line;
  connection.own += '\n';
  // A receiver that lets its lines pile up is dropped, and what was queued is thrown away with it.
  if (connection.own.size() > limits_.queueBytes) {
    return end(id, connection, Notice::Kind::kDrop, net::reason::kTooSlow);
  }
  notices_.push_back({Notice::Kind::kWake, id, {}});
}

void Rooms::refuse(ConnectionId id, Connection& connection, std::string_view reason) {
  // Written straight to the buffer before end, because tell would skip an ended connection. kClose
  // keeps the buffer, so next can still hand the line out.
  connection.own += withNewline(net::refusal(reason));
  end(id, connection, Notice::Kind::kClose, reason);
}

void Rooms::end(ConnectionId id, Connection& connection, Notice::Kind kind,
                std::string_view reason) {
  // The first ending wins: later calls add neither a second departure nor another notice.
  if (connection.state == State::kEnded) return;
  // Must come before the state changes, since leave goes by the role still held.
  leave(id, connection);
  connection.state = State::kEnded;
  if (kind == Notice::Kind::kDrop) connection.own.clear();
  notices_.push_back({kind, id, std::string(reason)});
}

void Rooms::leave(ConnectionId id, Connection& connection) {
  const auto place = rooms_.find(connection.code);
  if (place == rooms_.end()) return;
  Room& room = place->second;
  switch (connection.state) {
    case State::kHost:
      if (room.host != id) return;
      room.host = 0;
      if (auto from = addresses_.find(room.hostAddress); from != addresses_.end()) {
        --from->second.rooms;
      }
      if (room.isPublic) tellDirectory(&Directory::ended, connection.code);
      // The room stays for its followers. Woken, each reads on to the stream's end, and next then
      // tells it why the host is gone.
      for (const ConnectionId follower : followers(room)) {
        notices_.push_back({Notice::Kind::kWake, follower, {}});
      }
      break;
    case State::kGuest:
      if (room.guest != id) return;
      room.guest = 0;
      tell(room.host, net::kGuestLeft);
      // A stranger who left before his first key gives the seat back to the next one.
      if (room.isPublic && !room.guestPlayed && room.host != 0) {
        room.seatToken.clear();
        tellDirectory(&Directory::offer, connection.code);
      }
      break;
    case State::kWatcher:
      std::erase(room.watchers, id);
      break;
    case State::kAwaitingHello:
    case State::kEnded:
      return;
  }
  // May erase the room, so `room` is not to be used after it.
  forgetIfDone(connection.code);
}

// Returns a copy on purpose: callers may end a reader while looping, which removes it from
// room.watchers.
std::vector<ConnectionId> Rooms::followers(const Room& room) const {
  std::vector<ConnectionId> readers = room.watchers;
  if (room.guest != 0) readers.push_back(room.guest);
  return readers;
}

void Rooms::forgetIfDone(const std::string& code) {
  const auto place = rooms_.find(code);
  if (place == rooms_.end()) return;
  const Room& room = place->second;
  if (room.host == 0 && room.guest == 0 && room.watchers.empty()) rooms_.erase(place);
}

// The only place a connection is erased, so it is due after a close or a drop as well; until then
// it counts against the limits. An unknown id is ignored.
void Rooms::disconnect(ConnectionId id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  if (connection.state != State::kEnded) {
    leave(id, connection);
    connection.state = State::kEnded;
  }
  if (auto from = addresses_.find(connection.address); from != addresses_.end()) {
    --from->second.connections;
  }
  connections_.erase(found);
}

void Rooms::helloExpired(ConnectionId id) {
  const auto found = connections_.find(id);
  // Harmless when it comes late: a connection that has greeted, ended or gone is left alone.
  if (found == connections_.end() || found->second.state != State::kAwaitingHello) return;
  refuse(id, found->second, net::reason::kHelloTimeout);
}

std::optional<Chunk> Rooms::next(ConnectionId id) {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return std::nullopt;
  Connection& connection = found->second;
  // Own lines go first, even for an ended connection, so a reader gets its answer before the
  // stream and a refused client gets its refusal.
  if (!connection.own.empty()) return Chunk::own(std::exchange(connection.own, {}));
  if (connection.state != State::kGuest && connection.state != State::kWatcher) {
    return std::nullopt;
  }
  const auto place = rooms_.find(connection.code);
  if (place == rooms_.end()) return std::nullopt;
  Room& room = place->second;
  if (connection.cursor < room.stream->size()) {
    const std::string_view bytes = room.stream->from(connection.cursor);
    // Moves by what is handed out, so repeated calls walk through the stream until nullopt; a wake
    // with nothing new is harmless.
    connection.cursor += bytes.size();
    return Chunk::slice(room.stream, bytes);
  }
  if (room.host != 0) return std::nullopt;
  // The whole stream is delivered: the last line says why the host has gone.
  const std::string_view gone = room.hostGone;
  // Ends the follower while handing out its last line; the next call finds it ended and returns
  // nothing.
  end(id, connection, Notice::Kind::kClose,
      gone == net::kStreamFull ? net::reason::kStreamTooLong : net::kHostLeft);
  return Chunk::own(withNewline(gone));
}

std::string_view Rooms::roleOf(ConnectionId id) const {
  const auto found = connections_.find(id);
  if (found == connections_.end()) return {};
  switch (found->second.state) {
    case State::kHost:
      return "host";
    case State::kGuest:
      return "guest";
    case State::kWatcher:
      return "watcher";
    case State::kAwaitingHello:
    case State::kEnded:
      break;
  }
  return {};
}

Rooms::Census Rooms::census() const {
  Census census;
  for (const auto& [id, connection] : connections_) {
    // Each comparison adds 0 or 1. Ended connections that await disconnect fall under no heading,
    // so the sum can be less than all connections.
    census.awaitingHello += connection.state == State::kAwaitingHello;
    census.hosts += connection.state == State::kHost;
    census.guests += connection.state == State::kGuest;
    census.watchers += connection.state == State::kWatcher;
  }
  for (const auto& [code, room] : rooms_) census.streamBytes += room.stream->size();
  return census;
}

// Emptying the list hands each notice out once. One connection may have several, in the order they
// arose.
std::vector<Notice> Rooms::takeNotices() { return std::exchange(notices_, {}); }

void Rooms::sweep(double now) {
  clock_ = now;
  try {
    directory_->tick();
  } catch (const DirectoryUnavailable&) {
  }
  for (const auto& [code, room] : rooms_) {
    // Repeated on every sweep for each room still waiting, so the directory hears of it again
    // after a call that failed.
    if (waitsForGuest(code)) tellDirectory(&Directory::stillWaits, code);
  }
  std::erase_if(addresses_, [&](const auto& entry) {
    const Address& from = entry.second;
    const double burst = std::max(limits_.connectionsPerSecond, 1.0);
    // An address is forgotten only when its allowance is full again, or coming back would refill
    // it early. At 2 per second, 0.5 left at second 10 is 1.5 at 10.5, which stays, and 2 at
    // 10.75, which goes.
    return from.connections == 0 && from.rooms == 0 &&
           refilled(from.allowance, from.time, now, limits_.connectionsPerSecond) >= burst;
  });
}

}  // namespace zeva::relay
