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

constexpr float kStripBottom = 39;
constexpr float kBombFloor = 341;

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

void blastScenery(Game& game, float x, float y, float direction) {
  const float reach = 2 * game.helicopter.blastSize;
  const float sound = game.battle.soundFactor;
  Screen& screen = game.screen;
  for (float r = 1; r <= reach; r += 2) {
    screen.drawCircle(x, y, r, colour::kYellow);
    screen.drawCircle(x + direction, y + 1, r, colour::kBlack);
    screen.drawCircle(x + 2 * direction, y + 2, r, colour::kBlack);
    game.tone(20 * r + 250, 0.9f * sound);
  }
  for (float r = 1; r <= reach; r += 2) {
    screen.drawCircle(x, y, r, colour::kRed);
    game.tone(500 - 20 * r, 0.7f * sound);
  }
}

Flow handOverTurn(Game& game) {
  passTurn(game);
  return Flow::StartTurn;
}

// The attack ends within the sortie: the sky strip and the top line come back.
void restoreSky(Game& game) {
  game.screen.putImage(12, kHelicopterTop, game.skyStrip, PutMode::Replace);
  drawTopLine(game);
}

void countBomb(Soldier& soldier) {
  soldier.sortieShots += 1;
  soldier.totalShots += 1;
}

bool stillToPlace(const Helicopter& heli, const AttackSide& side) {
  return side.direction > 0 ? heli.x < side.placedWhile : heli.x > side.placedWhile;
}

// The helicopter starts at its edge of the strip it flies through, which is kept.
void prepareAttack(Game& game, SoldierNumber soldierNumber) {
  game.skyStrip = game.screen.grabImage(12, kHelicopterTop, 630, kStripBottom);
  Helicopter& heli = game.helicopter;
  heli.x = sideOf(soldierNumber).startX;
  heli.y = kHelicopterTop;
  heli.colour = game.battle.heliMode[soldierNumber.index()] == HelicopterMode::Jerky
                    ? kJerkyColour
                    : role::jetColourOf(soldierNumber);
  heli.released = false;
  heli.blastSize = 5;
}

// The announcement under the helicopter's first picture, which the flight then moves.
void announceAttack(Game& game, SoldierNumber soldierNumber) {
  const Helicopter& heli = game.helicopter;
  const float sound = game.battle.soundFactor;
  showBarMessage(game, heli.colour, sideOf(soldierNumber).announceColumn, kAnnouncement);
  drawHelicopter(game.screen, soldierNumber, heli.x, heli.y, heli.colour);
  game.helicopterImages[soldierNumber.index()] =
      grabHelicopterImage(game.screen, soldierNumber, heli.x, heli.y);
  // Only the space bar ends the announcement; Esc included, every other key is lost.
  while (keys::lastChar(game.readKey()) != ' ') {
    game.tone(50, 0.06f * sound);
    game.tone(40, 0.06f * sound);
  }
  game.discardKeys();
}

// One step further on: the image is put at the new place and the sky wiped behind it.
void placeHelicopter(Game& game, SoldierNumber soldierNumber) {
  const AttackSide& side = sideOf(soldierNumber);
  const Helicopter& heli = game.helicopter;
  const float sound = game.battle.soundFactor;
  game.tone(50, 0.06f * sound);
  game.screen.putImage(heli.x + side.imageDx, kHelicopterTop,
                       game.helicopterImages[soldierNumber.index()], PutMode::Replace);
  game.screen.drawLine(heli.x + side.clearDx1, kHelicopterTop, heli.x + side.clearDx2, kStripBottom,
                       game.battle.skyColour, LineKind::FilledBox);
  game.tone(40, 0.06f * sound);
}

// One step of the falling bomb: the colour under it may end the attack; otherwise it
// falls one pixel.
std::optional<Flow> dropBomb(Game& game, SoldierNumber soldierNumber) {
  if (keys::lastChar(game.pollKey()) == keys::kEscape) return Flow::ExitSequence;
  Screen& screen = game.screen;
  Helicopter& heli = game.helicopter;
  const float m = sideOf(soldierNumber).direction;
  const float sky = game.battle.skyColour;
  const float enemyColour = role::jetColourOf(soldierNumber.other());
  drawDot(screen, heli.x + m * 18, heli.y + 16, role::kBomb);
  const PointF hit = bombTestPoint(soldierNumber, heli.x, heli.y);
  switch (bombMeets(screen, soldierNumber, heli.x, heli.y)) {
    case BombMeets::Enemy:
      explode(game, hit.x, hit.y, enemyColour);
      countBomb(game.soldier(soldierNumber));
      crashJet(game, soldierNumber.other());
      levelJetsAfterCrash(game);
      return awardHit(game);
    case BombMeets::Scenery:
      blastScenery(game, hit.x, hit.y, m);
      countBomb(game.soldier(soldierNumber));
      passTurn(game);
      restoreSky(game);
      return Flow::StartTurn;
    case BombMeets::Paratrooper:
      explode(game, hit.x, hit.y, role::kParatrooper);
      return losePromotion(game, role::kParatrooper, LossWording::Helicopter);
    case BombMeets::Nothing:
      break;
  }
  game.tone(900 - 2 * heli.y, 0.07f * game.battle.soundFactor);
  drawDot(screen, heli.x + m * 18, heli.y + 16, sky);
  drawDot(screen, heli.x + m * 19, heli.y + 17, role::kBomb);
  heli.y += 1;
  return std::nullopt;
}

// The attack ends without a hit once the helicopter has passed without a bomb, or its
// bomb is lost past the limit or below the floor.
std::optional<Flow> endWithoutHit(Game& game, SoldierNumber soldierNumber) {
  const AttackSide& side = sideOf(soldierNumber);
  const Helicopter& heli = game.helicopter;
  const float m = side.direction;
  const float sky = game.battle.skyColour;
  Screen& screen = game.screen;
  if (!heli.released && helicopterHasPassed(soldierNumber, heli.x)) {
    restoreSky(game);
    screen.drawCircle(heli.x + m * 19, heli.y + 17, 1, sky);
    return handOverTurn(game);
  }
  if (heli.released && bombIsLost(soldierNumber, heli.x, heli.y)) {
    restoreSky(game);
    // The lost bomb leaves a blue speck where it was last drawn.
    screen.drawCircle(heli.x + m * 19, heli.y + 16, 1, sky);
    screen.floodFill(heli.x + m * 19, heli.y + 16, colour::kBlue, sky);
    return handOverTurn(game);
  }
  return std::nullopt;
}

}  // namespace

void drawHelicopter(Screen& screen, SoldierNumber soldierNumber, float anchorX, float anchorY,
                    float bodyColour) {
  const float m = sideOf(soldierNumber).direction;
  for (const ShapePart& part : kShape) {
    const float x1 = anchorX + m * part.dx1, y1 = anchorY + part.dy1;
    const float x2 = anchorX + m * part.dx2, y2 = anchorY + part.dy2;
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
  const float m = sideOf(soldierNumber).direction;
  const float tailX = anchorX + m * kImageTailDx, noseX = anchorX + m * kImageNoseDx;
  return screen.grabImage(std::min(tailX, noseX), anchorY, std::max(tailX, noseX),
                          anchorY + kImageBottomDy);
}

BombMeets bombMeets(const Screen& screen, SoldierNumber soldierNumber, float x, float y) {
  const PointF at = bombTestPoint(soldierNumber, x, y);
  const int c = screen.pixelAt(at.x, at.y);
  if (c == role::jetColourOf(soldierNumber.other())) return BombMeets::Enemy;
  if (role::isSolidScenery(c)) return BombMeets::Scenery;
  if (c == role::kParatrooper) return BombMeets::Paratrooper;
  return BombMeets::Nothing;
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

Flow helicopterAttack(Game& game, SoldierNumber soldierNumber) {
  prepareAttack(game, soldierNumber);
  announceAttack(game, soldierNumber);
  const AttackSide& side = sideOf(soldierNumber);
  Helicopter& heli = game.helicopter;
  // Each poll takes the pending key away: a space read by an Esc poll drops no bomb.
  for (;;) {
    if (keys::lastChar(game.pollKey()) == keys::kEscape) return Flow::ExitSequence;
    if (stillToPlace(heli, side)) placeHelicopter(game, soldierNumber);
    if (keys::lastChar(game.pollKey()) == ' ') heli.released = true;
    if (heli.released) {
      if (const std::optional<Flow> end = dropBomb(game, soldierNumber)) return *end;
    }
    if (const std::optional<Flow> end = endWithoutHit(game, soldierNumber)) return *end;
    const float advance = game.battle.heliMode[soldierNumber.index()] == HelicopterMode::Jerky
                              ? std::floor(game.randomUnit() * 3)
                              : 1;
    heli.x += side.direction * advance;
  }
}

}  // namespace zeva
