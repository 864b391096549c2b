#pragma once

// Rooms driven as the network would, without sockets: every connection reads everything
// it is given, unless it is told to stop reading, and its close or drop is noted.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "server/rooms.h"

namespace zeva::relay {

class RoomsDriver {
 private:
  std::string mark_;

 public:
  struct Peer {
    std::string received;
    std::string closedWith;  // the reason of a close or a drop
    bool dropped = false;
    bool reading = true;
  };

  // The seat tokens drawn are `mark`, A's, and a letter that counts them.
  RoomsDriver(net::Limits limits, std::string mark, std::shared_ptr<Directory> directory = {})
      : mark_(std::move(mark)),
        rooms_(
            limits, [this] { return tokenNumber(++tokens_); }, std::move(directory)) {}

  // The token drawn `number`th.
  std::string tokenNumber(std::size_t number) const {
    return mark_ + std::string(net::kSeatTokenLength - mark_.size() - 1, 'A') +
           net::kRoomCodeAlphabet[number];
  }

  // A connection to room `code` from `address`, which has said nothing yet.
  ConnectionId connect(std::string_view code, std::string_view address) {
    const ConnectionId id = ++lastId_;
    rooms_.connect(id, code, address, now_);
    settle();
    return id;
  }
  void receive(ConnectionId id, std::string_view message, bool text = true) {
    rooms_.receive(id, message, now_, text);
    settle();
  }
  void close(ConnectionId id) {
    rooms_.disconnect(id);
    settle();
  }

  // Lets every reading connection take what it has, and notes closes.
  void settle() {
    for (int round = 0; round < 100; ++round) {
      auto notices = rooms_.takeNotices();
      const bool noticed = !notices.empty();
      for (auto& notice : notices) {
        Peer& peer = peers_[notice.id];
        if (notice.kind == Notice::Kind::kClose) peer.closedWith = notice.reason;
        if (notice.kind == Notice::Kind::kDrop) {
          peer.closedWith = notice.reason;
          peer.dropped = true;
        }
      }
      bool moved = false;
      for (auto& [id, peer] : peers_) {
        if (!peer.reading || peer.dropped) continue;
        while (auto chunk = rooms_.next(id)) {
          peer.received += chunk->bytes();
          moved = true;
        }
      }
      if (!moved && !noticed) return;
    }
  }

  Peer& peer(ConnectionId id) { return peers_[id]; }
  // What the connection was given since the last take.
  std::string take(ConnectionId id) { return std::exchange(peers_[id].received, {}); }
  std::string closedWith(ConnectionId id) { return peers_[id].closedWith; }

  Rooms rooms_;
  double now_ = 1000;

 private:
  std::map<ConnectionId, Peer> peers_;
  ConnectionId lastId_ = 0;
  std::size_t tokens_ = 0;
};

}  // namespace zeva::relay
