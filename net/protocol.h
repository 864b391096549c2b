#pragma once

// The relay's protocol: text lines over WebSocket. Every message carries one or more whole
// lines, each ending with a newline. A client's first line is its hello; the relay answers
// with one line; after that the host's lines go verbatim to the guest and the watchers,
// and the guest's key lines go to the host. No sockets here: the relay, its fuzzer, its
// tests and the game's network back end all share these functions.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zeva::net {

inline constexpr int kProtocolVersion = 1;
inline constexpr unsigned kDefaultPort = 7312;

// A room's code: six characters that cannot be mistaken for one another when read aloud
// or copied by hand (no 0, O, 1, I or L).
inline constexpr std::string_view kRoomCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t kRoomCodeLength = 6;
// A host whose drawn code is taken draws again, this many times in all.
inline constexpr int kRoomCodeDraws = 8;
// A seat token is drawn from the same alphabet, long enough never to be guessed.
inline constexpr std::size_t kSeatTokenLength = 20;

bool isRoomCode(std::string_view text);
bool isSeatToken(std::string_view text);

// Draws `length` characters of the alphabet from a source of uniform 32-bit numbers.
std::string drawCode(std::size_t length, const std::function<unsigned()>& randomNumber);
// The system's random source.
unsigned systemRandomNumber();
std::string drawRoomCode();

// A matcher takes a stranger's public room or opens one, as a host does.
enum class Role { kHost, kGuest, kWatcher, kMatcher };

struct Hello {
  Role role = Role::kHost;
  int version = kProtocolVersion;
  std::string seatToken;  // a guest's rejoin; empty for a first join
  bool anyRoom = false;   // a watcher of any public battle
};

// What a hello says, or why it is refused (`refused REASON` carries the reason).
struct HelloReading {
  std::optional<Hello> hello;
  std::string refusal;
};
HelloReading readHello(std::string_view line);

std::string hostHello();
std::string joinHello(std::string_view seatToken = {});
std::string watchHello();
std::string matchHello();
std::string watchAnyHello();

// The relay's answers and notices, each one line without its newline.
std::string roomAnswer(std::string_view code);
std::string joinedAnswer(std::string_view code, std::string_view seatToken);
std::string watchingAnswer(std::string_view code);
std::string refusal(std::string_view reason);
// A public room elsewhere: join it (`match`) or watch it (`watch`) at its own address.
std::string matchAnswer(std::string_view code);
std::string watchAnswer(std::string_view code);

inline constexpr std::string_view kGuestJoined = "guest joined";
inline constexpr std::string_view kGuestLeft = "guest left";
inline constexpr std::string_view kHostLeft = "host left";
// The close that follows a `match` or `watch` answer.
inline constexpr std::string_view kSentElsewhere = "the room is elsewhere";
// In place of kHostLeft: the relay ended the room because its stream is full.
inline constexpr std::string_view kStreamFull = "stream full";

// The reasons of a refusal or a close, one place each.
namespace reason {
inline constexpr std::string_view kBadHello = "bad hello";
// A room that does not exist, is full, has ended, or whose seat is another's: all alike,
// so that nobody learns which rooms exist.
inline constexpr std::string_view kNoRoom = "no such room";
inline constexpr std::string_view kCodeTaken = "room code taken";
inline constexpr std::string_view kTooManyRooms = "too many rooms from this address";
inline constexpr std::string_view kTooManyConnections = "too many connections";
inline constexpr std::string_view kTooFast = "too many connections per second from this address";
inline constexpr std::string_view kLineTooLong = "line too long";
inline constexpr std::string_view kMessageTooLong = "message too long";
inline constexpr std::string_view kHalfLine = "a message must end with a newline";
inline constexpr std::string_view kNotText = "lines are printable text";
inline constexpr std::string_view kNotAKey = "a guest sends only key lines";
inline constexpr std::string_view kTooManyKeys = "too many keys per second";
inline constexpr std::string_view kWatcherSpoke = "a watcher sends nothing";
inline constexpr std::string_view kStreamTooLong = "the room's stream is full";
inline constexpr std::string_view kTooSlow = "too slow to read the stream";
inline constexpr std::string_view kSeatTakenBack = "the seat was taken back with its token";
inline constexpr std::string_view kHelloTimeout = "no hello in time";
inline constexpr std::string_view kShuttingDown = "the relay is shutting down";
inline constexpr std::string_view kNoMatching =
    "matching is unavailable now; rooms by code still work";
}  // namespace reason
std::string otherVersionRefusal(std::string_view version);

// Why the relay refused a hello: each reason above as a value, so that no client matches
// the text. kOtherVersion is the refusal otherVersionRefusal writes; kOther any text this
// side does not know (a newer relay's).
enum class Refusal {
  kBadHello,
  kNoRoom,
  kCodeTaken,
  kTooManyRooms,
  kTooManyConnections,
  kTooFast,
  kLineTooLong,
  kMessageTooLong,
  kHalfLine,
  kNotText,
  kNotAKey,
  kTooManyKeys,
  kWatcherSpoke,
  kStreamTooLong,
  kTooSlow,
  kSeatTakenBack,
  kHelloTimeout,
  kShuttingDown,
  kNoMatching,
  kOtherVersion,
  kOther,
};

// The relay's answer to a hello, read: one type for each kind, with what it carries.
namespace answer {
struct Room {  // room CODE: a host's room is open
  std::string code;
};
struct Joined {  // joined CODE TOKEN: a guest has the seat, and its token for a rejoin
  std::string code;
  std::string seatToken;
};
struct Watching {  // watching CODE
  std::string code;
};
struct Match {  // match CODE: a matcher joins a stranger's room
  std::string code;
};
struct Watch {  // watch CODE: a watcher of any battle watches this room, at its own address
  std::string code;
};
struct Refused {  // refused REASON
  Refusal reason = Refusal::kOther;
  std::string text;  // as the relay wrote it; empty when it gave none
};
}  // namespace answer
using Answer = std::variant<answer::Room, answer::Joined, answer::Watching, answer::Match,
                            answer::Watch, answer::Refused>;
// The answer a line is, or nothing when it is none.
std::optional<Answer> readAnswer(std::string_view line);
// The answer `match CODE` or `watch CODE`: the room's code, or nothing for another line.
std::optional<std::string> readMatchAnswer(std::string_view line);
std::optional<std::string> readWatchAnswer(std::string_view line);

// A guest's keys: `key WORD...`, each word one key as a recording writes it.
std::string keyLine(const std::vector<std::string>& keyWords);
// The key words of a key line, or nothing when it is not one.
std::optional<std::vector<std::string_view>> readKeyLine(std::string_view line);

// Splits a message into its lines (without their newlines); a message that does not end
// with a newline, or that carries bytes other than printable text, is refused with its
// reason.
struct MessageLines {
  std::vector<std::string_view> lines;
  std::string_view refusal;
};
MessageLines splitMessage(std::string_view message, std::size_t longestLine);

// Where a client connects: ws://HOST:PORT/CODE (wss:// behind a TLS balancer).
struct RelayAddress {
  bool secure = false;
  std::string host;
  std::string port;
  std::string code;  // empty for the relay alone (a host draws its code)
  std::string url() const;
};
// Reads a relay address, or throws std::invalid_argument with a one-line reason.
RelayAddress readRelayAddress(std::string_view url);

}  // namespace zeva::net
