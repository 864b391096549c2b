#include "backends/net/room_handshake.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace zeva {
namespace {

// A link whose relay answers its hello with one line, or closes without a word.
class AnsweredLink : public RelayLink {
 public:
  explicit AnsweredLink(std::optional<std::string> answer) : answer_(std::move(answer)) {}
  void send(const std::vector<std::string>&) override {}
  std::optional<std::string> nextLine(std::chrono::milliseconds) override {
    return std::exchange(answer_, std::nullopt);
  }
  bool ended() override { return !answer_; }
  std::string endReason() override { return "closed"; }

 private:
  std::optional<std::string> answer_;
};

// A relay that answers each link opened with the next of `answers`, and remembers what
// each link said; seat tokens kept by hand.
struct RelayByHand {
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> opened;  // each link's room code and hello
  std::map<std::string, std::string> tokens;
  unsigned nextNumber = 0;

  RelayDoor door() {
    return {.open = [this](const net::RelayAddress& address,
                           const std::string& hello) -> std::unique_ptr<RelayLink> {
              opened.push_back(address.code + " " + hello);
              std::optional<std::string> answer = answers.front();
              answers.pop_front();
              return std::make_unique<AnsweredLink>(answer);
            },
            .seatToken = [this](const std::string& code) { return tokens[code]; },
            .keepSeatToken = [this](const std::string& code,
                                    const std::string& token) { tokens[code] = token; },
            .randomNumber = [this] { return nextNumber++; }};
  }
};

const net::RelayAddress kRelay{.host = "127.0.0.1", .port = "7312", .code = ""};
const std::string kToken(net::kSeatTokenLength, 'T');

// Codes drawn from the numbers 0, 1, 2... in turn.
const std::string kFirstCode = "234567";
const std::string kSecondCode = "89ABCD";

std::string errorOf(const std::function<void()>& attempt, std::optional<net::Refusal>* refusal) {
  try {
    attempt();
  } catch (const NetworkError& error) {
    if (refusal) *refusal = error.refusal();
    return error.what();
  }
  return "no error";
}

TEST(RoomHandshake, AHostDrawsAgainWhileTheCodeIsTaken) {
  RelayByHand relay;
  relay.answers = {net::refusal(net::reason::kCodeTaken), net::roomAnswer(kSecondCode)};
  const HostedRoom room = hostRoom(relay.door(), kRelay, false);
  ASSERT_NE(room.link, nullptr);
  EXPECT_FALSE(room.matched);
  EXPECT_EQ(room.address.code, kSecondCode);
  EXPECT_EQ(relay.opened, (std::vector<std::string>{kFirstCode + " " + net::hostHello(),
                                                    kSecondCode + " " + net::hostHello()}));
}

TEST(RoomHandshake, AHostGivesUpAfterEveryDrawIsTaken) {
  RelayByHand relay;
  relay.answers.assign(net::kRoomCodeDraws, net::refusal(net::reason::kCodeTaken));
  EXPECT_EQ(errorOf([&] { hostRoom(relay.door(), kRelay, false); }, nullptr),
            "the relay refused every room code drawn");
  EXPECT_EQ(relay.opened.size(), static_cast<std::size_t>(net::kRoomCodeDraws));
}

// A stranger's room that is gone by the time of the join costs one more draw; the next
// stranger's seat is taken, its token kept.
TEST(RoomHandshake, AMatchTakesAStrangersSeatAndDrawsAgainForAStaleOne) {
  RelayByHand relay;
  relay.answers = {net::matchAnswer("GHST22"), net::refusal(net::reason::kNoRoom),
                   net::matchAnswer("HERE22"), net::joinedAnswer("HERE22", kToken)};
  const HostedRoom room = hostRoom(relay.door(), kRelay, true);
  EXPECT_TRUE(room.matched);
  EXPECT_EQ(room.address.code, "HERE22");
  EXPECT_EQ(room.address.url(), "ws://127.0.0.1:7312/HERE22");
  EXPECT_EQ(relay.opened,
            (std::vector<std::string>{
                kFirstCode + " " + net::matchHello(), "GHST22 " + net::joinHello(),
                kSecondCode + " " + net::matchHello(), "HERE22 " + net::joinHello()}));
  EXPECT_EQ(relay.tokens["HERE22"], kToken);
}

TEST(RoomHandshake, AMatchWithNoStrangerWaitingHostsAPublicRoom) {
  RelayByHand relay;
  relay.answers = {net::roomAnswer(kFirstCode)};
  const HostedRoom room = hostRoom(relay.door(), kRelay, true);
  EXPECT_FALSE(room.matched);
  EXPECT_EQ(room.address.code, kFirstCode);
}

// A guest sends the token kept for the room, and keeps the one he is given; anything kept
// that is no token is not sent.
TEST(RoomHandshake, AGuestTakesHisSeatBackWithHisToken) {
  net::RelayAddress address = kRelay;
  address.code = "HQ2345";
  const std::string newToken(net::kSeatTokenLength, 'N');
  const struct {
    std::string kept;
    std::string hello;
  } cases[] = {
      {kToken, net::joinHello(kToken)}, {"", net::joinHello()}, {"not a token", net::joinHello()}};
  for (const auto& each : cases) {
    RelayByHand relay;
    relay.tokens["HQ2345"] = each.kept;
    relay.answers = {net::joinedAnswer("HQ2345", newToken)};
    joinRoom(relay.door(), address, Seat::kGuest);
    EXPECT_EQ(relay.opened, std::vector<std::string>{"HQ2345 " + each.hello}) << each.kept;
    EXPECT_EQ(relay.tokens["HQ2345"], newToken);
  }
}

// What the relay says, or does not say, is one line; a refusal carries its reason.
TEST(RoomHandshake, EveryFailureIsOneLineAndARefusalKeepsItsReason) {
  net::RelayAddress address = kRelay;
  address.code = "HQ2345";
  const struct {
    std::optional<std::string> answer;
    Seat seat;
    std::string told;
    std::optional<net::Refusal> refusal;
  } cases[] = {
      {net::refusal(net::reason::kNoRoom), Seat::kGuest, "the relay refused: no such room",
       net::Refusal::kNoRoom},
      {net::refusal(net::reason::kTooFast), Seat::kWatcher,
       "the relay refused: too many connections per second from this address",
       net::Refusal::kTooFast},
      {"refused", Seat::kWatcher, "the relay refused: no reason given", net::Refusal::kOther},
      {net::watchingAnswer("HQ2345"), Seat::kGuest, "the relay answered 'watching HQ2345'",
       std::nullopt},
      {"joined HQ2345", Seat::kGuest, "the relay answered 'joined HQ2345'", std::nullopt},
      {std::nullopt, Seat::kWatcher, "the relay did not answer: closed", std::nullopt},
  };
  for (const auto& each : cases) {
    RelayByHand relay;
    relay.answers = {each.answer};
    std::optional<net::Refusal> refusal;
    EXPECT_EQ(errorOf([&] { joinRoom(relay.door(), address, each.seat); }, &refusal), each.told);
    EXPECT_EQ(refusal, each.refusal) << each.told;
  }
}

}  // namespace
}  // namespace zeva
