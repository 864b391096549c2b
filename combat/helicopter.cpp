#include "combat/helicopter.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "combat/explosion.h"
#include "combat/jet.h"
#include "combat/panel.h"
#include "combat/promotion.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

// Soldier 1's helicopter faces right; soldier 2's is its mirror image (dx taken to the
// left of the anchor).
enum class ShapeKind { Line, Pixel, Cabin, FilledBox, Window };
struct ShapePart {
  ShapeKind kind;
  float dx1, dy1, dx2, dy2;
};
constexpr ShapePart kShape[] = {
    {ShapeKind::Line, 10, 0, 25, 0},     // rotor blade
    {ShapeKind::Pixel, 17, 1, 0, 0},     // rotor mast
    {ShapeKind::Pixel, 17, 2, 0, 0},     //
    {ShapeKind::Cabin, 17, 7, 0, 0},     // cabin
    {ShapeKind::FilledBox, 0, 6, 9, 8},  // tail boom
    {ShapeKind::Pixel, 1, 5, 0, 0},      // tail tip
    {ShapeKind::Line, 0, 3, 4, 6},       // tail fin
    {ShapeKind::Line, 0, 3, 0, 6},       //
    {ShapeKind::Pixel, 12, 12, 0, 0},    // skid struts
    {ShapeKind::Pixel, 22, 12, 0, 0},    //
    {ShapeKind::Pixel, 11, 13, 0, 0},    //
    {ShapeKind::Pixel, 23, 13, 0, 0},    //
    {ShapeKind::Line, 9, 14, 25, 14},    // skid
    {ShapeKind::Window, 18, 5, 21, 7},   // window
};
constexpr float kCabinRadius = 7;
constexpr float kCabinAspect = 0.6f;
// The captured image reaches one column of background beyond the tail.
constexpr float kImageTailDx = -1;
constexpr float kImageNoseDx = 26;
constexpr float kImageBottomDy = 14;

// Everything that differs between the two soldiers' attacks.
struct AttackSide {
  float startX;
  float direction;           // +1 flies right, -1 left
  float imageDx;             // the image's top-left corner relative to x
  float clearDx1, clearDx2;  // the sky strip cleared behind the image
  float placedWhile;         // the helicopter is placed while it has not reached this
  float lastPass;            // without a bomb the attack ends here (right: from it on)
  float bombOffLimit;        // a falling bomb is lost past this x
  float announceColumn;
};
constexpr AttackSide kSides[2] = {
    {13, 1, 0, -2, -1, 600, 600, 609, 3},
    {628, -1, -25, 1, 2, 40, 40, 31, 43},
};
constexpr float kJerkyColour = colour::kRed;

// The sky strip the helicopter flies through, kept for the attack and put back after it.
constexpr float kStripLeft = 12, kStripRight = 630, kStripBottom = 39;
constexpr float kBombFloor = 341;

// The rotor's beat: a high and a low tone at every step of the flight.
constexpr float kBeatHigh = 50, kBeatLow = 40, kBeatLength = 0.06f;

constexpr const char* kAnnouncement = " ATAQUE HELICOPTERO! tecle (BARRA) ";

const AttackSide& sideOf(SoldierNumber soldierNumber) { return kSides[soldierNumber.index()]; }

// The pixel under the falling bomb, which decides what it meets.
PointF bombTestPoint(SoldierNumber soldierNumber, float x, float y) {
  return {x + sideOf(soldierNumber).direction * 19, y + 18};
}

// A dot of radius 1, filled from its centre.
void drawDot(Screen& screen, float x, float y, float colour) {
  screen.drawCircle(x, y, 1, colour);
  screen.floodFill(x, y, colour);
}

// The pictures one attack keeps while it lasts.
struct AttackPictures {
  ImageBlock skyStrip;    // the strip the helicopter flies through, as it was
  ImageBlock helicopter;  // the helicopter as the flight moves it
};

void blastScenery(Machine& machine, float soundFactor, float x, float y, float direction,
                  float blastSize) {
  const float reach = 2 * blastSize;
  Screen& screen = machine.screen;
  for (float radius = 1; radius <= reach; radius += 2) {
    screen.drawCircle(x, y, radius, colour::kYellow);
    screen.drawCircle(x + direction, y + 1, radius, colour::kBlack);
    screen.drawCircle(x + 2 * direction, y + 2, radius, colour::kBlack);
    machine.speaker.tone(20 * radius + 250, 0.9f * soundFactor);
  }
  for (float radius = 1; radius <= reach; radius += 2) {
    screen.drawCircle(x, y, radius, colour::kRed);
    machine.speaker.tone(500 - 20 * radius, 0.7f * soundFactor);
  }
}

// The attack ends within the sortie: the sky strip and the top line come back.
void restoreSky(Screen& screen, const AttackPictures& pictures, const ImageBlock& barImage) {
  screen.putImage(kStripLeft, kHelicopterTop, pictures.skyStrip, PutMode::Replace);
  drawTopLine(screen, barImage);
}

void countBomb(Soldier& soldier) {
  soldier.sortieShots += 1;
  soldier.totalShots += 1;
}

bool stillToPlace(const Helicopter& helicopter, const AttackSide& side) {
  return side.direction > 0 ? helicopter.x < side.placedWhile : helicopter.x > side.placedWhile;
}

// The helicopter starts at its edge of the strip it flies through, which is kept.
void prepareAttack(GameState& game, SoldierNumber soldierNumber, AttackPictures& pictures) {
  pictures.skyStrip = game.screen.grabImage(kStripLeft, kHelicopterTop, kStripRight, kStripBottom);
  Helicopter& helicopter = game.helicopter;
  helicopter.x = sideOf(soldierNumber).startX;
  helicopter.y = kHelicopterTop;
  helicopter.colour = game.battle.heliMode[soldierNumber.index()] == HelicopterMode::Jerky
                          ? kJerkyColour
                          : role::jetColourOf(soldierNumber);
  helicopter.released = false;
  helicopter.blastSize = 5;
}

// The announcement under the helicopter's first picture, which the flight then moves.
void announceAttack(GameState& game, SoldierNumber soldierNumber, AttackPictures& pictures) {
  const Helicopter& helicopter = game.helicopter;
  const float sound = game.battle.soundFactor;
  showBarMessage(game.screen, helicopter.colour, sideOf(soldierNumber).announceColumn,
                 kAnnouncement);
  drawHelicopter(game.screen, soldierNumber, helicopter.x, helicopter.y, helicopter.colour);
  pictures.helicopter = grabHelicopterImage(game.screen, soldierNumber, helicopter.x, helicopter.y);
  // Only the space bar ends the announcement; Esc included, every other key is lost.
  while (keys::lastChar(game.readKey()) != ' ') {
    game.tone(kBeatHigh, kBeatLength * sound);
    game.tone(kBeatLow, kBeatLength * sound);
  }
  game.discardKeys();
}

// One step further on: the image is put at the new place and the sky wiped behind it.
void placeHelicopter(Machine& machine, const BattleState& battle, SoldierNumber soldierNumber,
                     const Helicopter& helicopter, const ImageBlock& image) {
  const AttackSide& side = sideOf(soldierNumber);
  const float sound = battle.soundFactor;
  machine.speaker.tone(kBeatHigh, kBeatLength * sound);
  machine.screen.putImage(helicopter.x + side.imageDx, kHelicopterTop, image, PutMode::Replace);
  machine.screen.drawLine(helicopter.x + side.clearDx1, kHelicopterTop,
                          helicopter.x + side.clearDx2, kStripBottom, battle.skyColour,
                          LineKind::FilledBox);
  machine.speaker.tone(kBeatLow, kBeatLength * sound);
}

// One step of the falling bomb: Esc, or the colour under it, may end the attack;
// otherwise it falls one pixel.
std::optional<Outcome> dropBomb(GameState& game, SoldierNumber soldierNumber,
                                const AttackPictures& pictures) {
  if (keys::lastChar(game.pollKey()) == keys::kEscape) return Outcome::EscapePressed;
  Screen& screen = game.screen;
  Helicopter& helicopter = game.helicopter;
  const float direction = sideOf(soldierNumber).direction;
  const float sky = game.battle.skyColour;
  const float sound = game.battle.soundFactor;
  const float enemyColour = role::jetColourOf(soldierNumber.other());
  drawDot(screen, helicopter.x + direction * 18, helicopter.y + 16, role::kBomb);
  const PointF hit = bombTestPoint(soldierNumber, helicopter.x, helicopter.y);
  switch (bombMeets(screen, soldierNumber, helicopter.x, helicopter.y)) {
    case Meets::Enemy:
      explode(game.machine, sound, hit.x, hit.y, enemyColour);
      countBomb(game.soldier(soldierNumber));
      crashJet(game, soldierNumber.other());
      levelJetsAfterCrash(game);
      return awardHit(game);
    case Meets::Scenery:
      blastScenery(game.machine, sound, hit.x, hit.y, direction, helicopter.blastSize);
      countBomb(game.soldier(soldierNumber));
      passTurn(game);
      restoreSky(screen, pictures, game.battle.barImage);
      return Outcome::TurnPassed;
    case Meets::Paratrooper:
      explode(game.machine, sound, hit.x, hit.y, role::kParatrooper);
      return losePromotion(game, role::kParatrooper, LossWording::Helicopter);
    case Meets::Nothing:
      break;
  }
  game.tone(900 - 2 * helicopter.y, 0.07f * game.battle.soundFactor);
  drawDot(screen, helicopter.x + direction * 18, helicopter.y + 16, sky);
  drawDot(screen, helicopter.x + direction * 19, helicopter.y + 17, role::kBomb);
  helicopter.y += 1;
  return std::nullopt;
}

// The attack ends without a hit once the helicopter has passed without a bomb, or its
// bomb is lost past the limit or below the floor; the turn passes on.
bool endedWithoutHit(GameState& game, SoldierNumber soldierNumber, const AttackPictures& pictures) {
  const Helicopter& helicopter = game.helicopter;
  const float direction = sideOf(soldierNumber).direction;
  const float sky = game.battle.skyColour;
  Screen& screen = game.screen;
  if (!helicopter.released && helicopterHasPassed(soldierNumber, helicopter.x)) {
    restoreSky(screen, pictures, game.battle.barImage);
    screen.drawCircle(helicopter.x + direction * 19, helicopter.y + 17, 1, sky);
    passTurn(game);
    return true;
  }
  if (helicopter.released && bombIsLost(soldierNumber, helicopter.x, helicopter.y)) {
    restoreSky(screen, pictures, game.battle.barImage);
    // The lost bomb leaves a blue speck where it was last drawn.
    screen.drawCircle(helicopter.x + direction * 19, helicopter.y + 16, 1, sky);
    screen.floodFill(helicopter.x + direction * 19, helicopter.y + 16, colour::kBlue, sky);
    passTurn(game);
    return true;
  }
  return false;
}

}  // namespace

void drawHelicopter(Screen& screen, SoldierNumber soldierNumber, float anchorX, float anchorY,
                    float bodyColour) {
  const float direction = sideOf(soldierNumber).direction;
  for (const ShapePart& part : kShape) {
    const float x1 = anchorX + direction * part.dx1, y1 = anchorY + part.dy1;
    const float x2 = anchorX + direction * part.dx2, y2 = anchorY + part.dy2;
    switch (part.kind) {
      case ShapeKind::Line:
        screen.drawLine(x1, y1, x2, y2, bodyColour);
        break;
      case ShapeKind::Pixel:
        screen.plot(x1, y1, bodyColour);
        break;
      case ShapeKind::Cabin:
        screen.drawCircle(x1, y1, kCabinRadius, bodyColour, std::nullopt, std::nullopt,
                          kCabinAspect);
        screen.floodFill(x1, y1, bodyColour);
        break;
      case ShapeKind::FilledBox:
        screen.drawLine(x1, y1, x2, y2, bodyColour, LineKind::FilledBox);
        break;
      case ShapeKind::Window:
        screen.drawLine(x1, y1, x2, y2, colour::kBlack, LineKind::Box);
        break;
    }
  }
}

ImageBlock grabHelicopterImage(const Screen& screen, SoldierNumber soldierNumber, float anchorX,
                               float anchorY) {
  const float direction = sideOf(soldierNumber).direction;
  const float tailX = anchorX + direction * kImageTailDx;
  const float noseX = anchorX + direction * kImageNoseDx;
  return screen.grabImage(std::min(tailX, noseX), anchorY, std::max(tailX, noseX),
                          anchorY + kImageBottomDy);
}

Meets bombMeets(const Screen& screen, SoldierNumber soldierNumber, float x, float y) {
  const PointF at = bombTestPoint(soldierNumber, x, y);
  const int under = screen.pixelAt(at.x, at.y);
  if (under == role::jetColourOf(soldierNumber.other())) return Meets::Enemy;
  if (role::isSolidScenery(under)) return Meets::Scenery;
  if (under == role::kParatrooper) return Meets::Paratrooper;
  return Meets::Nothing;
}

bool bombIsLost(SoldierNumber soldierNumber, float x, float y) {
  const AttackSide& side = sideOf(soldierNumber);
  const bool drifted = side.direction > 0 ? x > side.bombOffLimit : x < side.bombOffLimit;
  return drifted || y > kBombFloor;
}

bool helicopterHasPassed(SoldierNumber soldierNumber, float x) {
  const AttackSide& side = sideOf(soldierNumber);
  return side.direction > 0 ? x >= side.lastPass : x < side.lastPass;
}

Outcome attackWithHelicopter(GameState& game, SoldierNumber soldierNumber) {
  AttackPictures pictures;
  prepareAttack(game, soldierNumber, pictures);
  announceAttack(game, soldierNumber, pictures);
  const AttackSide& side = sideOf(soldierNumber);
  Helicopter& helicopter = game.helicopter;
  // Each poll takes the pending key away: a space read by an Esc poll drops no bomb.
  for (;;) {
    if (keys::lastChar(game.pollKey()) == keys::kEscape) return Outcome::EscapePressed;
    if (stillToPlace(helicopter, side)) {
      placeHelicopter(game.machine, game.battle, soldierNumber, helicopter, pictures.helicopter);
    }
    if (keys::lastChar(game.pollKey()) == ' ') helicopter.released = true;
    if (helicopter.released) {
      if (const std::optional<Outcome> end = dropBomb(game, soldierNumber, pictures)) return *end;
    }
    if (endedWithoutHit(game, soldierNumber, pictures)) return Outcome::TurnPassed;
    const float advance = game.battle.heliMode[soldierNumber.index()] == HelicopterMode::Jerky
                              ? std::floor(game.randomUnit() * 3)
                              : 1;
    helicopter.x += side.direction * advance;
  }
}

}  // namespace zeva
