#include "combat/jet.h"

#include <cmath>

#include "combat/panel.h"
#include "combat/promotion.h"
#include "state/angles.h"

namespace zeva {

namespace {

// Each point lies at a share of the jet size, in a direction relative to the heading.
struct OutlinePoint {
  float sizeShare;
  float direction;
};
constexpr OutlinePoint kOutline[6] = {
    {1.0f, 0},     // P1 nose
    {1.0f, 160},   // P2 tail
    {1.0f, 200},   // P3 tail, other side
    {1.0f, -130},  // P4 wing tip
    {1.0f, 130},   // P5 other wing tip
    {0.5f, 0},     // P6 wing root, halfway to the nose
};

// The fuselage is filled from (fillX, fillY); the outline is drawn in colour k.
void drawOutline(Screen& screen, const std::array<PointF, 6>& p, float fillX, float fillY,
                 float k) {
  const PointF &p1 = p[0], &p2 = p[1], &p3 = p[2], &p4 = p[3], &p5 = p[4], &p6 = p[5];
  screen.drawLine(p1.x, p1.y, p2.x, p2.y, k);
  screen.drawLine(p1.x, p1.y, p3.x, p3.y, k);
  screen.drawLine(p2.x, p2.y, p3.x, p3.y, k);
  screen.floodFill(fillX, fillY, k);
  // The swept wing, thickened by three extra lines.
  screen.drawLine(p4.x, p4.y, p5.x, p5.y, k);
  screen.drawLine(p4.x, p4.y + 1, p6.x - 1.5f, p6.y - 1, k);
  screen.drawLine(p4.x, p4.y, p6.x, p6.y, k);
  screen.drawLine(p4.x + 1, p4.y + 1, p5.x + 1, p5.y - 1, k);
  screen.drawLine(p5.x, p5.y, p6.x, p6.y, k);
  screen.drawLine(p5.x, p5.y - 1, p6.x - 1.5f, p6.y + 1, k);
}

constexpr FlightLimits kLimits[2] = {{30, 100, -90, 90}, {540, 610, 90, 270}};

// One flight step; the value is held at its limit, and true tells that it had to be.
bool stepUpTo(float& value, float change, float most) {
  value += change;
  if (value <= most) return false;
  value = most;
  return true;
}
bool stepDownTo(float& value, float change, float least) {
  value -= change;
  if (value >= least) return false;
  value = least;
  return true;
}

constexpr float kCrashBottom = 347;

struct ShieldArc {
  float start, end;  // radians; the band faces the enemy and covers the top
};
constexpr ShieldArc kShieldArcs[2] = {{5.0f, 2.0f}, {1.0f, 4.4f}};
constexpr float kShieldColour = role::kShield;

}  // namespace

const FlightLimits& flightLimitsOf(SoldierNumber soldierNumber) {
  return kLimits[soldierNumber.index()];
}

float angleFromHorizontal(const Jet& jet, SoldierNumber soldierNumber) {
  return soldierNumber.isSecond() ? std::fabs(jet.angle - 180) : std::fabs(jet.angle);
}

std::array<PointF, 6> jetOutline(const Jet& jet, float size) {
  std::array<PointF, 6> outline;
  for (int i = 0; i < 6; ++i) {
    const float r = size * kOutline[i].sizeShare;
    const float d = radiansOf(jet.angle + kOutline[i].direction);
    outline[i] = {jet.x + r * std::cos(d), jet.y + r * std::sin(d)};
  }
  return outline;
}

void drawJetFigure(Screen& screen, const Jet& jet, float size) {
  drawOutline(screen, jetOutline(jet, size), jet.x, jet.y, jet.colour);
}

void drawJet(Screen& screen, Jet& jet, float jetSize) {
  jet.outline = jetOutline(jet, jetSize);
  drawOutline(screen, jet.outline, jet.x, jet.y, jet.colour);
}

void redrawJet(Screen& screen, Jet& jet, float jetSize, float skyColour) {
  // The old outline is drawn over, but filled from where the jet is now.
  drawOutline(screen, jet.outline, jet.x, jet.y, skyColour);
  drawJet(screen, jet, jetSize);
}

Outcome flyJet(GameState& game, SoldierNumber soldierNumber, FlightStep step) {
  Jet& jet = game.jet(soldierNumber);
  const FlightLimits& limit = flightLimitsOf(soldierNumber);
  bool clamped = false;
  switch (step) {
    case FlightStep::MoveRight:
      clamped = stepUpTo(jet.x, 1, limit.maxX);
      break;
    case FlightStep::MoveLeft:
      clamped = stepDownTo(jet.x, 1, limit.minX);
      break;
    case FlightStep::Climb:
      clamped = stepDownTo(jet.y, 1, kCeilingY);
      break;
    case FlightStep::Descend:
      clamped = stepUpTo(jet.y, 1, game.battle.floorY);
      break;
    case FlightStep::TurnClockwise:
      clamped = stepUpTo(jet.angle, kNoseTurnStep, limit.maxAngle);
      break;
    case FlightStep::TurnCounterclockwise:
      clamped = stepDownTo(jet.angle, kNoseTurnStep, limit.minAngle);
      break;
  }
  const bool turn = step == FlightStep::TurnClockwise || step == FlightStep::TurnCounterclockwise;
  const bool move = step == FlightStep::MoveRight || step == FlightStep::MoveLeft;
  // A move, climb or descent stopped at a limit costs nothing; a stopped turn still sounds.
  if (turn || !clamped) {
    game.tone(1000, 0.3f * game.battle.soundFactor);
    if (!turn) {
      jet.fuel -= 1;
      // A move looks at the tank before the gauge is drawn, a climb or descent after.
      if (move && jet.fuel == 0) return runOutOfFuel(game, soldierNumber);
      drawFuelGauge(game.screen, soldierNumber, jet.fuel, game.battle.fuelScale);
      if (!move && jet.fuel == 0) return runOutOfFuel(game, soldierNumber);
    }
  }
  redrawJet(game.screen, jet, game.battle.jetSize, game.battle.skyColour);
  drawSoldierPanel(game.screen, game.battle, soldierNumber, game.soldier(soldierNumber), jet);
  return Outcome::TurnGoesOn;
}

void crashJet(GameState& game, SoldierNumber jetNumber) {
  Jet& jet = game.jet(jetNumber);
  for (float i = jet.y; i <= kCrashBottom; i += 2) {
    // The jet spins one degree per pixel of fall.
    jet.y = i;
    jet.angle = i;
    const float fifteens = i / 15.0f;
    if (fifteens == std::floor(fifteens)) game.tone(i + 1100, 0.9f * game.battle.soundFactor);
    redrawJet(game.screen, jet, game.battle.jetSize, game.battle.skyColour);
  }
}

Outcome runOutOfFuel(GameState& game, SoldierNumber soldierNumber) {
  drawSoldierPanel(game.screen, game.battle, soldierNumber, game.soldier(soldierNumber),
                   game.jet(soldierNumber));
  fillMessageBar(game.screen, colour::kRed);
  // The warning stands on the row above the bar's text.
  game.screen.locate(kMessageBarRow - 1, 30);
  game.screen.setColor(colour::kRed);
  game.screen.printText("FIM DO COMBUSTIVEL !", AfterText::NextRow);
  crashJet(game, soldierNumber);
  levelJetsAfterCrash(game);
  return losePromotion(game, colour::kRed, LossWording::Shot);
}

void raiseShield(GameState& game, SoldierNumber soldierNumber) {
  // A second E already waiting is the key repeat of a held E: it swallows the command.
  const char pending = keys::lastChar(game.readKey());
  if (pending == 'e' || pending == 'E') return;
  Soldier& soldier = game.soldier(soldierNumber);
  soldier.shields -= 1;
  drawPanel(game.screen, game.battle, game.soldiers, game.jets, soldierNumber);
  const Jet& jet = game.jet(soldierNumber);
  const ShieldArc& arc = kShieldArcs[soldierNumber.index()];
  for (float i = 3; i <= 6; i += 1) {
    game.tone(i * 400, game.battle.soundFactor);
    game.screen.drawCircle(jet.x, jet.y, game.battle.jetSize + i, kShieldColour, arc.start,
                           arc.end);
  }
}

}  // namespace zeva
