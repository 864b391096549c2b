#include "server/redis_directory.h"

#include <hiredis.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "net/authority.h"
#include "net/protocol.h"

namespace zeva::relay {
namespace {

// A relay's heartbeat lives this long and is renewed at a third of it.
constexpr int kHeartbeatSeconds = 30;
constexpr auto kHeartbeatPeriod = std::chrono::seconds(kHeartbeatSeconds / 3);
// A room's record outlives any battle, should its relay never say that it ended.
constexpr int kRoomRecordSeconds = 24 * 3600;
constexpr std::size_t kRelayNameLength = 12;

// The keys: zeva:waiting (codes by the time offered), zeva:taken (codes by the time their
// claim runs out), zeva:battles (public rooms), zeva:room:CODE (its relay, when offered,
// whether it waits, who took it), zeva:claim:MATCHER (the room it holds),
// zeva:relay:NAME (a relay's heartbeat).
constexpr std::string_view kCommon = R"(
local function lives(key)
  local relay = redis.call('HGET', key, 'relay')
  return relay and redis.call('EXISTS', 'zeva:relay:' .. relay) == 1
end
local function dropClaim(key, code)
  local taker = redis.call('HGET', key, 'taker')
  if taker and redis.call('GET', 'zeva:claim:' .. taker) == code then
    redis.call('DEL', 'zeva:claim:' .. taker)
  end
  redis.call('HDEL', key, 'taker')
  redis.call('ZREM', 'zeva:taken', code)
end
)";

// ARGV: code, relay, now, record seconds.
constexpr std::string_view kOffer = R"(
local code, key = ARGV[1], 'zeva:room:' .. ARGV[1]
dropClaim(key, code)
redis.call('DEL', key)
redis.call('HSET', key, 'relay', ARGV[2], 'offered', ARGV[3], 'waits', '1')
redis.call('EXPIRE', key, ARGV[4])
redis.call('ZADD', 'zeva:waiting', ARGV[3], code)
redis.call('SADD', 'zeva:battles', code)
)";

// ARGV: code, relay, when offered, record seconds: the offer again, unless the room is
// known.
constexpr std::string_view kOfferIfLost = R"(
local code, key = ARGV[1], 'zeva:room:' .. ARGV[1]
if redis.call('EXISTS', key) == 1 then return false end
redis.call('HSET', key, 'relay', ARGV[2], 'offered', ARGV[3], 'waits', '1')
redis.call('EXPIRE', key, ARGV[4])
redis.call('ZADD', 'zeva:waiting', ARGV[3], code)
redis.call('SADD', 'zeva:battles', code)
return false
)";

// ARGV: code.
constexpr std::string_view kSeatTaken = R"(
local code, key = ARGV[1], 'zeva:room:' .. ARGV[1]
dropClaim(key, code)
redis.call('HDEL', key, 'waits')
redis.call('ZREM', 'zeva:waiting', code)
)";

// ARGV: code.
constexpr std::string_view kEnded = R"(
local code, key = ARGV[1], 'zeva:room:' .. ARGV[1]
dropClaim(key, code)
redis.call('DEL', key)
redis.call('ZREM', 'zeva:waiting', code)
redis.call('SREM', 'zeva:battles', code)
)";

// ARGV: matcher, now, claim seconds, wait seconds, stale entries allowed. Asking again
// means the last room could not be joined: another one, then that one back.
constexpr std::string_view kTake = R"(
local matcher, now = ARGV[1], tonumber(ARGV[2])
local claim, wait, staleLimit = tonumber(ARGV[3]), tonumber(ARGV[4]), tonumber(ARGV[5])
local function waits(key)
  return redis.call('HGET', key, 'waits') == '1' and
         tonumber(redis.call('HGET', key, 'offered')) + wait > now and lives(key)
end
local function release(code)
  local key = 'zeva:room:' .. code
  dropClaim(key, code)
  if waits(key) then redis.call('ZADD', 'zeva:waiting', redis.call('HGET', key, 'offered'), code) end
end
for _, code in ipairs(redis.call('ZRANGEBYSCORE', 'zeva:taken', '-inf', now, 'LIMIT', 0, 100)) do
  release(code)
end
local previous = redis.call('GET', 'zeva:claim:' .. matcher)
local found, stale = false, 0
while stale < staleLimit do
  local popped = redis.call('ZPOPMIN', 'zeva:waiting')
  if #popped == 0 then break end
  if tonumber(popped[2]) + wait > now then
    if waits('zeva:room:' .. popped[1]) then
      found = popped[1]
      break
    end
    stale = stale + 1
  end
end
if previous and redis.call('HGET', 'zeva:room:' .. previous, 'taker') == matcher then
  release(previous)
end
redis.call('DEL', 'zeva:claim:' .. matcher)
if found then
  redis.call('HSET', 'zeva:room:' .. found, 'taker', matcher)
  redis.call('ZADD', 'zeva:taken', now + claim, found)
  redis.call('SET', 'zeva:claim:' .. matcher, found, 'EX', math.ceil(claim) + 1)
end
return found
)";

// A public battle at random; the stale ones met on the way are forgotten.
constexpr std::string_view kAnyBattle = R"(
for i = 1, 8 do
  local code = redis.call('SRANDMEMBER', 'zeva:battles')
  if not code then return false end
  if lives('zeva:room:' .. code) then return code end
  redis.call('SREM', 'zeva:battles', code)
end
return false
)";

timeval timevalOf(std::chrono::milliseconds duration) {
  return timeval{static_cast<time_t>(duration.count() / 1000),
                 static_cast<suseconds_t>(duration.count() % 1000 * 1000)};
}

std::string number(double value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace

RedisSettings readRedisAddress(std::string_view url) {
  const auto fail = [&](const char* why) {
    throw std::invalid_argument("--directory takes redis://HOST:PORT, not '" +
                                std::string(url.substr(0, 80)) + "': " + why);
  };
  constexpr std::string_view kScheme = "redis://";
  if (!url.starts_with(kScheme)) fail("it starts with redis://");
  std::string_view rest = url.substr(kScheme.size());
  if (rest.ends_with("/")) rest.remove_suffix(1);
  RedisSettings settings;
  try {
    net::Authority authority = net::readAuthority(rest);
    settings.host = std::move(authority.host);
    if (authority.port) settings.port = *authority.port;
  } catch (const std::invalid_argument& error) {
    fail(error.what());
  }
  return settings;
}

RedisDirectory::RedisDirectory(RedisSettings settings)
    : settings_(std::move(settings)),
      relay_(net::drawCode(kRelayNameLength, net::systemRandomNumber)) {}

RedisDirectory::~RedisDirectory() {
  if (context_ == nullptr) return;
  // The rooms of a relay that stops are stale at once.
  if (!context_->err) {
    const std::string key = "zeva:relay:" + relay_;
    freeReplyObject(redisCommand(context_, "DEL %b", key.data(), key.size()));
  }
  redisFree(context_);
}

void RedisDirectory::fail(const std::string& why) {
  lastError_ = "the directory at redis://" + settings_.host + ":" + std::to_string(settings_.port) +
               " " + why;
  if (context_ != nullptr) redisFree(context_);
  context_ = nullptr;
  retryAt_ = std::chrono::steady_clock::now() + settings_.retryPause;
  throw DirectoryUnavailable(lastError_);
}

void RedisDirectory::connect() {
  if (context_ != nullptr) return;
  if (std::chrono::steady_clock::now() < retryAt_) throw DirectoryUnavailable(lastError_);
  context_ =
      redisConnectWithTimeout(settings_.host.c_str(), settings_.port, timevalOf(settings_.timeout));
  if (context_ == nullptr) fail("cannot be reached: out of memory");
  if (context_->err) fail("cannot be reached: " + std::string(context_->errstr));
  redisSetTimeout(context_, timevalOf(settings_.timeout));
  beatAt_ = {};
}

void RedisDirectory::heartbeat(bool due) {
  connect();
  const auto now = std::chrono::steady_clock::now();
  if (!due && now < beatAt_) return;
  const std::string key = "zeva:relay:" + relay_;
  auto* reply = static_cast<redisReply*>(
      redisCommand(context_, "SET %b 1 EX %d", key.data(), key.size(), kHeartbeatSeconds));
  if (reply == nullptr) fail("stopped answering: " + std::string(context_->errstr));
  const bool refused = reply->type == REDIS_REPLY_ERROR;
  const std::string answer = refused ? std::string(reply->str, reply->len) : "";
  freeReplyObject(reply);
  if (refused) fail("refused: " + answer);
  beatAt_ = now + kHeartbeatPeriod;
}

std::optional<std::string> RedisDirectory::run(std::string_view script,
                                               std::initializer_list<std::string> args) {
  heartbeat(false);
  const std::string body = std::string(kCommon) + std::string(script);
  std::vector<const char*> words = {"EVAL", body.c_str(), "0"};
  std::vector<std::size_t> lengths = {4, body.size(), 1};
  for (const auto& arg : args) {
    words.push_back(arg.c_str());
    lengths.push_back(arg.size());
  }
  const auto send = [&] {
    return static_cast<redisReply*>(
        redisCommandArgv(context_, static_cast<int>(words.size()), words.data(), lengths.data()));
  };
  auto* reply = send();
  if (reply == nullptr && context_->err == REDIS_ERR_EOF) {
    // A connection a restarted Redis closed: once more, anew. Each script may run twice:
    // a second take gives the first room back.
    redisFree(context_);
    context_ = nullptr;
    heartbeat(true);
    reply = send();
  }
  if (reply == nullptr) fail("stopped answering: " + std::string(context_->errstr));
  std::optional<std::string> result;
  std::string refusal;
  if (reply->type == REDIS_REPLY_STRING) result.emplace(reply->str, reply->len);
  if (reply->type == REDIS_REPLY_ERROR) refusal.assign(reply->str, reply->len);
  freeReplyObject(reply);
  if (!refusal.empty()) fail("refused: " + refusal.substr(0, 200));
  return result;
}

void RedisDirectory::offer(const std::string& code) {
  const double now = settings_.clock();
  offeredAt_[code] = now;
  run(kOffer, {code, relay_, number(now), std::to_string(kRoomRecordSeconds)});
}

void RedisDirectory::stillWaits(const std::string& code) {
  const auto offered = offeredAt_.find(code);
  if (offered == offeredAt_.end()) return;
  if (offered->second + settings_.times.waitSeconds <= settings_.clock()) {
    offeredAt_.erase(offered);
    return;
  }
  run(kOfferIfLost, {code, relay_, number(offered->second), std::to_string(kRoomRecordSeconds)});
}

void RedisDirectory::seatTaken(const std::string& code) {
  offeredAt_.erase(code);
  run(kSeatTaken, {code});
}

void RedisDirectory::ended(const std::string& code) {
  offeredAt_.erase(code);
  run(kEnded, {code});
}

std::optional<std::string> RedisDirectory::take(const std::string& matcher) {
  const auto found =
      run(kTake, {matcher, number(settings_.clock()), number(settings_.times.claimSeconds),
                  number(settings_.times.waitSeconds), std::to_string(kStaleEntriesPerTake)});
  if (found && !net::isRoomCode(*found)) return std::nullopt;
  return found;
}

std::optional<std::string> RedisDirectory::anyBattle() {
  const auto found = run(kAnyBattle, {});
  if (found && !net::isRoomCode(*found)) return std::nullopt;
  return found;
}

void RedisDirectory::tick() { heartbeat(false); }

}  // namespace zeva::relay
