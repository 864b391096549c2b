#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/image_block.h"
#include "platform/machine.h"

namespace zeva {

// Everything here is a single-precision real, counters included. Soldier and jet
// numbers are 1 and 2 in the rules; arrays are indexed by number - 1.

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

struct BattleState {
  float turn = 1;
  std::array<float, 2> heliPhase{1, 1};
  std::array<float, 2> heliRoll{0, 0};
  std::array<float, 2> heliMode{1, 1};
  float heliDieFaces = 5;
  float sceneNumber = 0;
  float floorY = 330;
  float craterRadius = 5;
  float jetSize = 12;
  float fuelScale = 0.34f;
  float skyColour = 0;
  float soundFactor = 1;
  std::string startTime;  // "hh:mm:ss"
  ImageBlock barImage;
};

enum class ShotSegment { First, Second };

struct Shot {
  float shooter = 1;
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
  float released = 0;
  float blastSize = 5;
};

// The flow points and waits of the game. Each step function does its work and
// returns the next one; runGame loops over them, so no call depth builds up.
enum class Flow {
  Title,  // title screen and registration
  StartSortie,
  StartTurn,
  KeyLoop,           // the key loop of the soldier in turn
  HelicopterAttack,  // in place of the turn of the soldier in turn
  WaitNextSortie,    // the wait under a message that closes a sortie
  WaitBattleEnd,     // the wait under the end-of-battle message
  BattleReport,
  EndMenu,
  History,
  ExitSequence,
  End,  // the program ends now
};

const char* flowName(Flow flow);

// The one game-state object: it lives for the whole run.
struct Game {
  explicit Game(Machine& machine) : machine(machine), screen(machine.screen) {}

  Machine& machine;
  Screen& screen;

  std::array<Soldier, 2> soldiers;
  std::array<Jet, 2> jets;
  BattleState battle;
  Shot shot;
  Helicopter helicopter;
  ImageBlock dialogSave;
  ImageBlock skyStrip;
  std::array<ImageBlock, 2> helicopterImages;

  Flow flow = Flow::Title;
  // True while the restart dialog waits: the dialog returns to its caller, so it is no
  // flow point of its own. Left set when the program ends inside it.
  bool restartDialogOpen = false;
  // Set by --scene: every sortie is fought over this scene (the draw still happens).
  std::optional<int> forcedScene;
  // Set by --mute: the sound factor starts at 0, as if S had been pressed.
  bool startMuted = false;

  Soldier& soldier(float number) { return soldiers[number == 2 ? 1 : 0]; }
  Jet& jet(float number) { return jets[number == 2 ? 1 : 0]; }
  float other(float number) const { return number == 2 ? 1 : 2; }

  // Platform shortcuts used everywhere.
  std::string readKey() { return machine.keyboard.readKey(); }
  std::string pollKey() { return machine.keyboard.pollKey(); }
  void tone(float frequency, float ticks) { machine.speaker.tone(frequency, ticks); }
  float randomUnit() { return machine.random.randomUnit(); }
  void reseedFromClock() { machine.random.seedRandom(machine.clock.secondsSinceMidnight()); }
};

// The resets of the records, each in one place.
void resetBattle(Game& game, const std::string& name1, const std::string& name2);
void resetSortie(Game& game);
void passTurn(Game& game);
void clearSortieShots(Game& game);

}  // namespace zeva
