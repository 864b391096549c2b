#pragma once

#include <array>
#include <string>

#include "machine/image_block.h"
#include "state/colour_roles.h"
#include "state/soldier_number.h"

namespace zeva {

// Every game value here is a single-precision real, counters included.

// A full tank; its gauge is 51 pixels tall, so each unit of fuel is a share of a pixel.
inline constexpr float kFullTank = 150;
inline constexpr float kFuelScale = 51.0f / kFullTank;

struct Soldier {
  std::string name;  // code page 437, at most 10 characters
  float lastShotAngle = 0;
  float sortieShots = 0;
  float totalShots = 0;
  float firstShotHits = 0;
  float rank = 1;
  std::string rankLabel;  // code page 437
  float shields = 3;
};

struct PointF {
  float x = 0;
  float y = 0;
};

struct Jet {
  float x = 0;
  float y = 0;
  float angle = 0;
  float colour = 0;
  float fuel = 0;
  std::array<PointF, 6> outline{};  // P1..P6 of the last drawing
};

// A soldier's helicopter die is thrown at one of his turn starts and read at the next.
enum class HelicopterPhase { ThrowDie = 1, ReadDie = 2 };
// A steady helicopter flies one pixel a step in his colour; a jerky one is red and
// moves 0, 1 or 2 pixels a step at random.
enum class HelicopterMode { Steady = 1, Jerky = 2 };

struct BattleState {
  SoldierNumber turn = kSoldier1;
  std::array<HelicopterPhase, 2> heliPhase{HelicopterPhase::ThrowDie, HelicopterPhase::ThrowDie};
  std::array<float, 2> heliRoll{0, 0};
  std::array<HelicopterMode, 2> heliMode{HelicopterMode::Steady, HelicopterMode::Steady};
  float heliDieFaces = 5;
  float sceneNumber = 0;
  float floorY = 330;
  float craterRadius = 5;
  float jetSize = 12;
  float fuelScale = kFuelScale;
  float skyColour = role::kSky;
  float soundFactor = 1;
  std::string startTime;  // "hh:mm:ss"
  ImageBlock barImage;
};

enum class ShotSegment { First, Second };

struct Shot {
  SoldierNumber shooter = kSoldier1;
  float x0 = 0;
  float y0 = 0;
  float theta = 0;
  float t = 0;
  float y = 0;
  ShotSegment segment = ShotSegment::First;
  float bounceT = 0;
  float bounceY = 0;
  float bounceDir = 1;
  float bounceOffset = 41;
  float trailColour = 0;  // kept from shot to shot
};

struct Helicopter {
  float x = 0;
  float y = 0;
  float colour = 0;
  bool released = false;  // the bomb has left it
  float blastSize = 5;
};

}  // namespace zeva
