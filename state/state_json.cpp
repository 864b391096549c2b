/*
 * Turns a game state into one JSON object by appending to a single string from front to back.
 * gameStateJson opens the outer object and passes the same writer to one function for a soldier, a
 * jet or the battle, and each of those writes one complete object. The order of the calls is
 * therefore the order of the fields in the text. Two flags in the writer carry the comma state
 * between calls, so a key must be followed at once by its value, and each begin call needs its
 * matching end call.
 */
#include "state/state_json.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "machine/codepage.h"
#include "machine/json_string.h"

namespace zeva {

namespace {

// Builds the JSON text in one pass; commas are placed by the writer, not the callers.
class JsonWriter {
 public:
  // Moves the text out and leaves the writer spent, so it comes last, after the outermost object
  // is closed.
  std::string take() { return std::move(out_); }

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // The comma goes before the key, and afterKey_ then stops the value from adding its own. After
  // one finished field, key("y") and number(2) append ,"y":2.
  void key(const char* name) {
    separate();
    out_ += jsonString(name);
    out_ += ':';
    afterKey_ = true;
  }

  void number(float value) {
    separate();
    // JSON has no NaN or infinity. Writing null keeps the text readable and the value's place in
    // an array filled.
    if (!std::isfinite(value)) {
      out_ += "null";
      return;
    }
    // %.9g gives back the same float when read, and whole numbers without a point.
    char text[32];
    // The longest result, such as -1.17549435e-38, has 15 characters and fits. 0.1f comes out as
    // 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    out_ += text;
  }

  // Named numbers, in the order given.
  void numberFields(std::initializer_list<std::pair<const char*, float>> fields) {
    for (const auto& [name, value] : fields) {
      key(name);
      number(value);
    }
  }

  void text(const std::string& utf8) {
    separate();
    out_ += jsonString(utf8);
  }

  // Named values (helicopter phases and modes) are written as the numbers they stand for.
  template <typename T, std::size_t N>
  void numbers(const std::array<T, N>& values) {
    // An empty array gives []. The cast takes enums and integers alike; whole numbers up to
    // 16777216 pass through float exactly.
    beginArray();
    for (const T value : values) number(static_cast<float>(value));
    endArray();
  }

 private:
  // A bracket is a value to its parent, so it needs separate() first; only then does first_ start
  // afresh for the items inside.
  void open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
  }
  // The closed container now counts as an item of its parent, even when it was empty. That is why
  // one flag is enough, without a stack of levels.
  void close(char bracket) {
    out_ += bracket;
    first_ = false;
  }
  // Runs before each key and each value. In [1,2] the first call only clears first_, and the
  // second adds the comma.
  void separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (!first_) out_ += ',';
    first_ = false;
  }

  std::string out_;
  bool first_ = true;
  bool afterKey_ = false;
};

void writeSoldier(JsonWriter& json, const Soldier& soldier) {
  json.beginObject();
  json.key("name");
  // Names and rank labels are held as code page 437 bytes, while JSON text has to be UTF-8: byte
  // 0x87 must become the two bytes of a c with cedilla.
  json.text(fromCodePage437(soldier.name));
  json.numberFields({{"rank", soldier.rank}});
  json.key("rankLabel");
  json.text(fromCodePage437(soldier.rankLabel));
  json.numberFields({{"shields", soldier.shields},
                     {"sortieShots", soldier.sortieShots},
                     {"totalShots", soldier.totalShots},
                     {"firstShotHits", soldier.firstShotHits},
                     {"lastShotAngle", soldier.lastShotAngle}});
  json.endObject();
}

void writeJet(JsonWriter& json, const Jet& jet) {
  json.beginObject();
  json.numberFields({{"x", jet.x},
                     {"y", jet.y},
                     {"angle", jet.angle},
                     {"colour", jet.colour},
                     {"fuel", jet.fuel}});
  json.endObject();
}

void writeBattle(JsonWriter& json, const BattleState& battle) {
  json.beginObject();
  json.numberFields({{"turn", battle.turn.number()},
                     {"sceneNumber", battle.sceneNumber},
                     {"floorY", battle.floorY},
                     {"craterRadius", battle.craterRadius},
                     {"jetSize", battle.jetSize},
                     {"fuelScale", battle.fuelScale},
                     {"skyColour", battle.skyColour},
                     {"soundFactor", battle.soundFactor}});
  json.key("startTime");
  // Unlike the names, this text goes in unconverted, so it has to be valid UTF-8 already, as plain
  // ASCII is.
  json.text(battle.startTime);
  json.key("heliPhase");
  json.numbers(battle.heliPhase);
  json.key("heliRoll");
  json.numbers(battle.heliRoll);
  json.key("heliMode");
  json.numbers(battle.heliMode);
  json.endObject();
}

}  // namespace

std::string gameStateJson(const GameState& game, std::string_view flowPointName) {
  JsonWriter json;
  json.beginObject();
  json.key("flow");
  // A string_view does not turn into a std::string by itself, hence the explicit copy.
  json.text(std::string(flowPointName));
  json.key("soldiers");
  json.beginArray();
  for (const Soldier& soldier : game.soldiers) writeSoldier(json, soldier);
  json.endArray();
  json.key("jets");
  json.beginArray();
  for (const Jet& jet : game.jets) writeJet(json, jet);
  json.endArray();
  json.key("battle");
  writeBattle(json, game.battle);
  json.endObject();
  return json.take();
}

}  // namespace zeva
