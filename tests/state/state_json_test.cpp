/*
 * Pins the text that gameStateJson produces, down to the order of its fields, so that a change of
 * form shows up here. The first test fills a headless game and compares the whole string; the
 * second looks at name bytes, which come out as UTF-8 or escaped.
 */
#include "state/state_json.h"

#include <gtest/gtest.h>

#include "backends/headless/headless_backend.h"
#include "game/game.h"
#include "machine/machine.h"

namespace zeva {
namespace {

class StateJson : public ::testing::Test {
 protected:
  HeadlessBackend backend;
  Machine machine{backend, 0};
  Game game{machine};
};

TEST_F(StateJson, WritesEveryFieldInAFixedForm) {
  game.flow = Flow::KeyLoop;
  game.soldiers[0].name = "Ana \"A\"\\";
  game.soldiers[0].rankLabel = "[1] SOLDADO ";
  game.soldiers[0].lastShotAngle = 12.5f;
  game.soldiers[1].name = "Jo\x87o";  // code page 437: c cedilla
  game.soldiers[1].rankLabel = "[2] CABO ";
  game.soldiers[1].rank = 2;
  // The last member, left empty here, does not appear in the text; the others are x, y, angle,
  // colour and fuel.
  game.jets[0] = {50, 120, -0.5f, 3, 150, {}};
  game.jets[1] = {580, 201, 180, 9, 1, {}};
  game.battle.turn = 2;
  game.battle.sceneNumber = 4;
  game.battle.floorY = 290;
  game.battle.craterRadius = 6;
  game.battle.jetSize = 15;
  game.battle.fuelScale = kFuelScale;
  game.battle.soundFactor = 0;
  game.battle.startTime = "12:00:00";
  game.battle.heliPhase = {HelicopterPhase::ReadDie, HelicopterPhase::ThrowDie};
  game.battle.heliRoll = {1, 0};
  game.battle.heliMode = {HelicopterMode::Jerky, HelicopterMode::Steady};

  // Fields left untouched show their start values, such as shields 3. The flow is written by name,
  // the helicopter enums by number. kFuelScale shows nine significant digits, enough to read the
  // same float back.
  EXPECT_EQ(gameStateJson(game),
            "{\"flow\":\"keyLoop\",\"soldiers\":["
            "{\"name\":\"Ana \\\"A\\\"\\\\\",\"rank\":1,\"rankLabel\":\"[1] SOLDADO \","
            "\"shields\":3,\"sortieShots\":0,\"totalShots\":0,\"firstShotHits\":0,"
            "\"lastShotAngle\":12.5},"
            "{\"name\":\"Jo\xc3\xa7o\",\"rank\":2,\"rankLabel\":\"[2] CABO \","
            "\"shields\":3,\"sortieShots\":0,\"totalShots\":0,\"firstShotHits\":0,"
            "\"lastShotAngle\":0}],"
            "\"jets\":[{\"x\":50,\"y\":120,\"angle\":-0.5,\"colour\":3,\"fuel\":150},"
            "{\"x\":580,\"y\":201,\"angle\":180,\"colour\":9,\"fuel\":1}],"
            "\"battle\":{\"turn\":2,\"sceneNumber\":4,\"floorY\":290,\"craterRadius\":6,"
            "\"jetSize\":15,\"fuelScale\":0.340000004,\"skyColour\":0,\"soundFactor\":0,"
            "\"startTime\":\"12:00:00\",\"heliPhase\":[2,1],\"heliRoll\":[1,0],"
            "\"heliMode\":[2,1]}}");
}

// A name byte shows on screen as its code page 437 glyph, and JSON carries that glyph;
// only the byte 0 stays a control character, and it is escaped.
TEST_F(StateJson, NameBytesBecomeTheirGlyphsAndNoControlCharacterIsLeftRaw) {
  game.soldiers[0].name = std::string("a\nb\x01", 4);
  // The explicit length keeps the zero byte and the d; without it the string would end after c.
  game.soldiers[1].name = std::string("c\0d", 3);
  const std::string json = gameStateJson(game);
  EXPECT_NE(json.find("\"name\":\"a◙b☺\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"name\":\"c\\u0000d\""), std::string::npos) << json;
  // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and fail
  // the comparison.
  for (const char c : json) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << json;
}

}  // namespace
}  // namespace zeva
