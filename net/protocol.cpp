/*
 * Builds and reads the lines a relay and its clients exchange, and the address a relay is reached
 * at. Lines are words parted by single spaces: wordsLine joins them, words splits them, and
 * builders and readers share the same word constants. A client's hello goes through readHello,
 * which yields a role or the text of a refusal; readAnswer reads the reply and turns refusal text
 * back into a Refusal. splitMessage cuts a message into checked lines, the form that readers such
 * as readKeyLine take.
 */
#include "net/protocol.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <stdexcept>

#include "net/authority.h"
#include "text/number_from_text.h"

namespace zeva::net {
namespace {

constexpr std::string_view kHelloWord = "zeva";
constexpr std::string_view kKeyWord = "key";
constexpr std::string_view kAnyWord = "any";
constexpr std::string_view kRoomWord = "room";
constexpr std::string_view kJoinedWord = "joined";
constexpr std::string_view kWatchingWord = "watching";
// A hello's role, and the first word of the relay's answer to it.
constexpr std::string_view kMatchWord = "match";
constexpr std::string_view kWatchWord = "watch";
constexpr std::string_view kRefusedWord = "refused";
// A hello's other roles.
constexpr std::string_view kHostWord = "host";
constexpr std::string_view kJoinWord = "join";

// Pairs each fixed refusal text with its enum value. refusalOf compares the whole text, so a
// reason that is not listed here reads back as kOther.
constexpr struct {
  Refusal refusal;
  std::string_view text;
} kRefusals[] = {
    {Refusal::kBadHello, reason::kBadHello},
    {Refusal::kNoRoom, reason::kNoRoom},
    {Refusal::kCodeTaken, reason::kCodeTaken},
    {Refusal::kTooManyRooms, reason::kTooManyRooms},
    {Refusal::kTooManyConnections, reason::kTooManyConnections},
    {Refusal::kTooFast, reason::kTooFast},
    {Refusal::kLineTooLong, reason::kLineTooLong},
    {Refusal::kMessageTooLong, reason::kMessageTooLong},
    {Refusal::kHalfLine, reason::kHalfLine},
    {Refusal::kNotText, reason::kNotText},
    {Refusal::kNotAKey, reason::kNotAKey},
    {Refusal::kTooManyKeys, reason::kTooManyKeys},
    {Refusal::kWatcherSpoke, reason::kWatcherSpoke},
    {Refusal::kStreamTooLong, reason::kStreamTooLong},
    {Refusal::kTooSlow, reason::kTooSlow},
    {Refusal::kSeatTakenBack, reason::kSeatTakenBack},
    {Refusal::kHelloTimeout, reason::kHelloTimeout},
    {Refusal::kShuttingDown, reason::kShuttingDown},
    {Refusal::kNoMatching, reason::kNoMatching},
};

Refusal refusalOf(std::string_view text) {
  for (const auto& known : kRefusals) {
    if (known.text == text) return known.refusal;
  }
  // This text carries a version number, so it cannot be matched whole; the prefix must stay the
  // same as the beginning of otherVersionRefusal.
  if (text.starts_with("protocol version ")) return Refusal::kOtherVersion;
  return Refusal::kOther;
}

bool allFromAlphabet(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (const char character : text) {
    if (kRoomCodeAlphabet.find(character) == std::string_view::npos) return false;
  }
  return true;
}

// Every space ends a word, so doubled or trailing spaces give empty words, which the readers then
// refuse. An empty line gives one empty word, so the result always has a parts[0]. The words are
// views into the line and last only as long as its text.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t at = 0;
  // With <= a space at the very end still yields its empty last word: for "key " at is 4, equal to
  // the size, and one more round runs.
  while (at <= line.size()) {
    const std::size_t space = line.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    result.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return result;
}

bool isKeyWord(std::string_view word) {
  // Refusing the empty word is what makes readKeyLine turn away doubled or trailing spaces.
  if (word.empty()) return false;
  for (const char character : word) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte <= ' ' || byte >= 127) return false;
  }
  return true;
}

// Printable text: no control bytes (a line's newline is its end, not its content); bytes
// past ASCII are left to the WebSocket's own UTF-8 check.
bool isPrintable(std::string_view line) {
  for (const char character : line) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
    // byte; as unsigned it is 195 and passes.
    const auto byte = static_cast<unsigned char>(character);
    if (byte < ' ' || byte == 127) return false;
  }
  return true;
}

std::string wordsLine(std::initializer_list<std::string_view> parts) {
  std::string line;
  for (const std::string_view part : parts) {
    if (!line.empty()) line += ' ';
    line += part;
  }
  return line;
}

// The hello of this protocol's version for a role.
std::string helloLine(std::string_view role) {
  // The string from to_string lives until the call has returned, so the view of it in the list
  // stays valid while the line is joined.
  return wordsLine({kHelloWord, std::to_string(kProtocolVersion), role});
}

// An answer of one word and a room code, or nothing when `parts` are not one.
template <typename Kind>
std::optional<Answer> codeAnswer(const std::vector<std::string_view>& parts) {
  if (parts.size() != 2 || !isRoomCode(parts[1])) return std::nullopt;
  return Kind{std::string(parts[1])};
}

}  // namespace

bool isRoomCode(std::string_view text) { return allFromAlphabet(text, kRoomCodeLength); }
bool isSeatToken(std::string_view text) { return allFromAlphabet(text, kSeatTokenLength); }

// Needs a randomNumber spread evenly over all 32-bit values. Numbers at or above the limit are
// drawn again, so a source that returns nothing else would keep the loop running.
std::string drawCode(std::size_t length, const std::function<unsigned()>& randomNumber) {
  // Rejection sampling keeps every character equally likely.
  constexpr unsigned kAlphabetSize = kRoomCodeAlphabet.size();
  // The largest multiple of the alphabet's size that fits. With 31 characters, 0xFFFFFFFF leaves
  // 3, so the limit is 4294967292 and only the top four values are drawn again.
  constexpr unsigned kFairLimit = 0xFFFFFFFFu - 0xFFFFFFFFu % kAlphabetSize;
  std::string code;
  while (code.size() < length) {
    const unsigned number = randomNumber();
    if (number >= kFairLimit) continue;
    code += kRoomCodeAlphabet[number % kAlphabetSize];
  }
  return code;
}

unsigned systemRandomNumber() {
  // One device per thread, so threads can draw at the same time without a lock.
  static thread_local std::random_device source;
  return static_cast<unsigned>(source());
}

std::string drawRoomCode() { return drawCode(kRoomCodeLength, systemRandomNumber); }

// Checks the word count first, then the version, then the role. Each failure returns early with a
// refusal text, and the hello is stored only after all checks have passed.
HelloReading readHello(std::string_view line) {
  HelloReading reading;
  const auto parts = words(line);
  if (parts.size() < 3 || parts.size() > 4 || parts[0] != kHelloWord) {
    reading.refusal = reason::kBadHello;
    return reading;
  }
  const std::optional<int> version = numberFromText<int>(parts[1]);
  // A leading zero is a bad hello, so each version has one spelling. The limit of six characters
  // also keeps the word short when it is echoed in the refusal below.
  if (!version || parts[1][0] == '0' || parts[1].size() > 6) {
    reading.refusal = reason::kBadHello;
    return reading;
  }
  // Compared before the role is looked at, so a client of another version hears about the version
  // even when its role word is unknown here.
  if (*version != kProtocolVersion) {
    reading.refusal = otherVersionRefusal(parts[1]);
    return reading;
  }
  Hello hello;
  hello.version = *version;
  // In the branches that allow a fourth word, the size is tested first, so parts[3] is read only
  // when it exists.
  if (parts[2] == kHostWord && parts.size() == 3) {
    hello.role = Role::kHost;
  } else if (parts[2] == kWatchWord && (parts.size() == 3 || parts[3] == kAnyWord)) {
    hello.role = Role::kWatcher;
    // Four words can only mean that the last one was the any word, as the condition above has
    // checked.
    hello.anyRoom = parts.size() == 4;
  } else if (parts[2] == kMatchWord && parts.size() == 3) {
    hello.role = Role::kMatcher;
  } else if (parts[2] == kJoinWord && (parts.size() == 3 || isSeatToken(parts[3]))) {
    hello.role = Role::kGuest;
    if (parts.size() == 4) hello.seatToken = parts[3];
  } else {
    reading.refusal = reason::kBadHello;
    return reading;
  }
  reading.hello = hello;
  return reading;
}

std::string otherVersionRefusal(std::string_view version) {
  return "protocol version " + std::string(version) + " is not spoken here; this relay speaks " +
         std::to_string(kProtocolVersion);
}

std::string hostHello() { return helloLine(kHostWord); }
// An empty token asks to join without a seat to return to. The token is not checked here;
// readHello refuses one that isSeatToken does not accept.
std::string joinHello(std::string_view seatToken) {
  return seatToken.empty() ? helloLine(kJoinWord)
                           : helloLine(kJoinWord) + " " + std::string(seatToken);
}
std::string watchHello() { return helloLine(kWatchWord); }
std::string matchHello() { return helloLine(kMatchWord); }
std::string watchAnyHello() { return watchHello() + " " + std::string(kAnyWord); }

std::string roomAnswer(std::string_view code) { return wordsLine({kRoomWord, code}); }
std::string joinedAnswer(std::string_view code, std::string_view seatToken) {
  return wordsLine({kJoinedWord, code, seatToken});
}
std::string watchingAnswer(std::string_view code) { return wordsLine({kWatchingWord, code}); }
std::string refusal(std::string_view reason) { return wordsLine({kRefusedWord, reason}); }
std::string matchAnswer(std::string_view code) { return wordsLine({kMatchWord, code}); }
std::string watchAnswer(std::string_view code) { return wordsLine({kWatchWord, code}); }

// Refusals are handled before the line is split, because their text has spaces of its own. Other
// answers must have exactly their number of words and valid codes, or nothing is returned.
std::optional<Answer> readAnswer(std::string_view line) {
  if (line == kRefusedWord) return answer::Refused{};
  // The space after the word is required, so a longer word that merely begins with "refused" is
  // not taken for a refusal.
  if (line.starts_with(kRefusedWord) && line.size() > kRefusedWord.size() &&
      line[kRefusedWord.size()] == ' ') {
    const std::string_view text = line.substr(kRefusedWord.size() + 1);
    return answer::Refused{.reason = refusalOf(text), .text = std::string(text)};
  }
  const auto parts = words(line);
  if (parts[0] == kRoomWord) return codeAnswer<answer::Room>(parts);
  if (parts[0] == kWatchingWord) return codeAnswer<answer::Watching>(parts);
  if (parts[0] == kMatchWord) return codeAnswer<answer::Match>(parts);
  if (parts[0] == kWatchWord) return codeAnswer<answer::Watch>(parts);
  if (parts[0] == kJoinedWord && parts.size() == 3 && isRoomCode(parts[1]) &&
      isSeatToken(parts[2])) {
    return answer::Joined{.code = std::string(parts[1]), .seatToken = std::string(parts[2])};
  }
  return std::nullopt;
}

// Any other answer, a refusal included, gives nothing just as an unreadable line does; a caller
// that needs the reason has to use readAnswer.
std::optional<std::string> readMatchAnswer(std::string_view line) {
  const auto answer = readAnswer(line);
  if (!answer || !std::holds_alternative<answer::Match>(*answer)) return std::nullopt;
  return std::get<answer::Match>(*answer).code;
}
std::optional<std::string> readWatchAnswer(std::string_view line) {
  const auto answer = readAnswer(line);
  if (!answer || !std::holds_alternative<answer::Watch>(*answer)) return std::nullopt;
  return std::get<answer::Watch>(*answer).code;
}

// The words are written unchecked. An empty list gives a bare "key", which readKeyLine refuses,
// and a word with a space in it would be read back as two.
std::string keyLine(const std::vector<std::string>& keyWords) {
  std::string line(kKeyWord);
  for (const auto& word : keyWords) line += " " + word;
  return line;
}

// The words returned are views into the line, so its text must outlive them. One bad word refuses
// the whole line.
std::optional<std::vector<std::string_view>> readKeyLine(std::string_view line) {
  auto parts = words(line);
  if (parts.size() < 2 || parts[0] != kKeyWord) return std::nullopt;
  parts.erase(parts.begin());
  for (const auto word : parts) {
    if (!isKeyWord(word)) return std::nullopt;
  }
  return parts;
}

// All or nothing: one bad line drops those already collected, so a caller never acts on part of a
// refused message. An empty line between two newlines is kept as a line.
MessageLines splitMessage(std::string_view message, std::size_t longestLine) {
  MessageLines result;
  // Because the message ends in a newline, every find in the loop below succeeds and end is never
  // npos.
  if (message.empty() || message.back() != '\n') {
    result.refusal = reason::kHalfLine;
    return result;
  }
  std::size_t at = 0;
  while (at < message.size()) {
    const std::size_t end = message.find('\n', at);
    const std::string_view line = message.substr(at, end - at);
    // The newline is not counted, so a line of exactly longestLine bytes still passes.
    if (line.size() > longestLine) {
      result.refusal = reason::kLineTooLong;
      result.lines.clear();
      return result;
    }
    if (!isPrintable(line)) {
      result.refusal = reason::kNotText;
      result.lines.clear();
      return result;
    }
    result.lines.push_back(line);
    at = end + 1;
  }
  return result;
}

std::string RelayAddress::url() const {
  std::string text = secure ? "wss://" : "ws://";
  // Only an IPv6 host holds a colon; its brackets, taken off by readAuthority, are put back so
  // that the port can be told apart.
  const bool bracketed = host.find(':') != std::string::npos;
  text += bracketed ? "[" + host + "]" : host;
  text += ":" + port;
  if (!code.empty()) text += "/" + code;
  return text;
}

// Reads the scheme, the authority and an optional room code, in that order, and throws
// std::invalid_argument quoting at most 80 characters of the address. A slash with nothing after
// it counts as no code.
RelayAddress readRelayAddress(std::string_view url) {
  RelayAddress address;
  const auto fail = [&](const char* why) {
    throw std::invalid_argument("bad relay address '" + std::string(url.substr(0, 80)) +
                                "': " + why);
  };
  std::string_view rest = url;
  if (rest.starts_with("ws://")) {
    rest.remove_prefix(5);
  } else if (rest.starts_with("wss://")) {
    address.secure = true;
    rest.remove_prefix(6);
  } else {
    fail("it starts with ws:// or wss://");
  }
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    // A code read aloud may be typed in small letters, as the page takes it.
    std::string code(rest.substr(slash + 1));
    // toupper is undefined for negative values, so each character is passed as an unsigned char.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (!code.empty() && !isRoomCode(code))
      fail("the room code is six characters of 23456789ABCDEFGHJKMNPQRSTUVWXYZ");
    address.code = code;
  }
  Authority hostAndPort;
  // readAuthority gives only the reason; fail puts the address in front of it.
  try {
    hostAndPort = readAuthority(authority);
  } catch (const std::invalid_argument& error) {
    fail(error.what());
  }
  address.host = std::move(hostAndPort.host);
  address.port = std::to_string(hostAndPort.port.value_or(address.secure ? 443 : 80));
  return address;
}

}  // namespace zeva::net
