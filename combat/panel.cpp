#include "combat/panel.h"

#include <cmath>

#include "combat/helicopter.h"
#include "combat/jet.h"
#include "platform/codepage.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

struct Box {
  float x1, y1, x2, y2;
};

// Where each soldier's half of the panel puts its items.
struct PanelLayout {
  float textColumn;    // c1
  float shotsColumn;   // c2, "tiros="
  float countsColumn;  // c3, "de1a=" and "comb="
  float firstSquareX;  // rank square i stands at 8 * i + this
  Box outerFrame;
  Box innerFrame;
  Box divider;
  float sightX, sightY;  // gun-sight centre
  Box sightVertical;
  Box sightHorizontal;
  Box sightBox;  // filled anew at every turn start
  float helicopterX, helicopterY;
  Box gaugeFrame;
  Box gaugeInside;
  float gaugeLeft, gaugeRight, gaugeBottom;
  Box halfTankMark;
  float colour;  // k, the soldier's own colour
  const char* rankSquare;
};

constexpr PanelLayout kLayouts[2] = {
    {3,
     25,
     26,
     11,
     {8, 374, 308, 450},
     {9, 375, 307, 449},
     {280, 375, 280, 448},
     160,
     422,
     {160, 404, 160, 441},
     {141, 422, 178, 422},
     {141, 404, 178, 441},
     147,
     414,
     {287, 391, 300, 444},
     {288, 392, 299, 443},
     288,
     299,
     443,
     {285, 417, 302, 417},
     role::kJetColours[0],
     "c3 d3 r3 u3 l3 bf1 p3,3"},
    {42,
     65,
     66,
     322,
     {320, 374, 632, 450},
     {321, 375, 631, 449},
     {604, 375, 604, 448},
     472,
     422,
     {472, 404, 472, 441},
     {454, 422, 490, 422},
     {454, 404, 490, 441},
     486,
     414,
     {611, 391, 624, 444},
     {612, 392, 623, 443},
     612,
     623,
     443,
     {609, 417, 626, 417},
     role::kJetColours[1],
     "c9 d3 r3 u3 l3 bf1 p9,9"},
};

constexpr const char* kGreySquare = "c8 d3 r3 u3 l3 bf1 p8,8";
constexpr float kSightColour = colour::kLightGrey;
constexpr float kSightRadii[2] = {16, 8};
constexpr float kTurnMarksColour = colour::kDarkGrey;
constexpr float kRankSquares = 11;
constexpr float kRankSquareY = 378;
constexpr float kLowFuel = 11;

const PanelLayout& layoutOf(SoldierNumber soldierNumber) { return kLayouts[soldierNumber.index()]; }

const std::string& topLineText() {
  static const std::string text =
      toCodePage437(" Ang(←→) Alt(↓↑) (<>)move (E)scudo (R)ecomeçar (ENTER)tiro (ESC)sair");
  return text;
}

void drawBox(Screen& screen, const Box& box, float colour, LineKind kind = LineKind::Box) {
  screen.drawLine(box.x1, box.y1, box.x2, box.y2, colour, kind);
}

bool nosePointsDown(const Jet& jet, SoldierNumber soldierNumber) {
  return soldierNumber.isSecond() ? jet.angle < 180 : jet.angle > 0;
}

void printLabelledNumber(Screen& screen, float row, float column, const char* label, float value) {
  screen.locate(row, column);
  screen.printText(label, false);
  screen.printNumber(value, true);
}

// The grey labels and counts shared by both kinds of half; the fuel count comes later.
void printCounts(Game& game, SoldierNumber soldierNumber) {
  const PanelLayout& at = layoutOf(soldierNumber);
  const Soldier& soldier = game.soldier(soldierNumber);
  Screen& screen = game.screen;
  screen.setColor(colour::kDarkGrey);
  screen.locate(26, at.textColumn);
  screen.printText("Angulo =", true);
  screen.locate(27, at.textColumn);
  screen.printText("[", false);
  screen.printNumber(soldier.lastShotAngle, false);
  screen.printText("]   ", true);
  printLabelledNumber(screen, 28, at.textColumn, "escudo =", soldier.shields);
  printLabelledNumber(screen, 26, at.shotsColumn, "tiros=", soldier.sortieShots);
  printLabelledNumber(screen, 27, at.countsColumn, "de1a=", soldier.firstShotHits);
}

void printNameLine(Game& game, SoldierNumber soldierNumber) {
  const Soldier& soldier = game.soldier(soldierNumber);
  game.screen.locate(25, layoutOf(soldierNumber).textColumn);
  game.screen.printText(soldier.rankLabel, false);
  game.screen.printText(soldier.name, true);
}

void printAngle(Game& game, SoldierNumber soldierNumber) {
  game.screen.locate(26, layoutOf(soldierNumber).textColumn + 8);
  game.screen.printNumber(angleFromHorizontal(game.jet(soldierNumber), soldierNumber), false);
  game.screen.printText(" ", true);
}

void drawRankSquare(Screen& screen, const PanelLayout& at, float i, const char* square) {
  screen.plot(8 * i + at.firstSquareX, kRankSquareY);
  screen.drawCommands(square);
}

void drawSightMarks(Screen& screen, const PanelLayout& at) {
  for (float radius : kSightRadii) screen.drawCircle(at.sightX, at.sightY, radius, kSightColour);
  drawBox(screen, at.sightVertical, kSightColour, LineKind::Line);
  drawBox(screen, at.sightHorizontal, kSightColour, LineKind::Line);
}

void drawGreySquares(Screen& screen, const PanelLayout& at) {
  for (float i = 1; i <= kRankSquares; i += 1) drawRankSquare(screen, at, i, kGreySquare);
}

float fuelLevelTop(Game& game, SoldierNumber soldierNumber) {
  return layoutOf(soldierNumber).gaugeBottom - game.jet(soldierNumber).fuel * game.battle.fuelScale;
}

void drawFuelLevel(Game& game, SoldierNumber soldierNumber, float colour) {
  const PanelLayout& at = layoutOf(soldierNumber);
  game.screen.drawLine(at.gaugeLeft, at.gaugeBottom, at.gaugeRight,
                       fuelLevelTop(game, soldierNumber), colour, LineKind::FilledBox);
}

void drawInactiveHalf(Game& game, SoldierNumber soldierNumber) {
  const PanelLayout& at = layoutOf(soldierNumber);
  Screen& screen = game.screen;
  printCounts(game, soldierNumber);
  printLabelledNumber(screen, 28, at.countsColumn, "comb=", game.jet(soldierNumber).fuel);
  drawGreySquares(screen, at);
  printNameLine(game, soldierNumber);
  printAngle(game, soldierNumber);
  drawBox(screen, at.outerFrame, colour::kDarkGrey);
  drawBox(screen, at.innerFrame, colour::kDarkGrey);
  drawBox(screen, at.divider, colour::kDarkGrey);
  // Only the level turns grey; the red above it stays.
  drawFuelLevel(game, soldierNumber, colour::kDarkGrey);
  drawBox(screen, at.halfTankMark, colour::kDarkGrey, LineKind::Line);
}

}  // namespace

void drawPanel(Game& game, SoldierNumber activeSoldier) {
  drawInactiveHalf(game, activeSoldier.other());
  drawSoldierPanel(game, activeSoldier);
}

void drawSoldierPanel(Game& game, SoldierNumber soldierNumber) {
  const PanelLayout& at = layoutOf(soldierNumber);
  const Jet& jet = game.jet(soldierNumber);
  const Soldier& soldier = game.soldier(soldierNumber);
  Screen& screen = game.screen;

  screen.setColor(colour::kDarkGrey);
  screen.locate(1, 71);
  screen.printText(" ", false);
  screen.printText(game.battle.startTime, false);
  screen.printText(" ", true);
  printCounts(game, soldierNumber);

  screen.setColor(jet.fuel < kLowFuel ? colour::kRed : at.colour);
  printLabelledNumber(screen, 28, at.countsColumn, "comb=", jet.fuel);

  screen.setColor(jet.colour);
  printNameLine(game, soldierNumber);
  drawGreySquares(screen, at);
  for (float i = 1; i <= soldier.rank; i += 1) drawRankSquare(screen, at, i, at.rankSquare);

  screen.setColor(nosePointsDown(jet, soldierNumber) ? colour::kRed : jet.colour);
  printAngle(game, soldierNumber);

  drawBox(screen, at.outerFrame, jet.colour);
  drawBox(screen, at.innerFrame, jet.colour);

  // The warning that this soldier's own helicopter attack is due.
  const std::size_t index = soldierNumber.index();
  if (game.battle.heliPhase[index] == HelicopterPhase::ReadDie &&
      game.battle.heliRoll[index] == 1) {
    drawHelicopter(screen, soldierNumber, at.helicopterX, at.helicopterY,
                   game.battle.heliMode[index] == HelicopterMode::Jerky ? colour::kRed : at.colour);
  }

  drawSightMarks(screen, at);

  drawBox(screen, at.divider, jet.colour);
  drawFuelGauge(game, soldierNumber);
}

void drawFuelGauge(Game& game, SoldierNumber soldierNumber) {
  const PanelLayout& at = layoutOf(soldierNumber);
  drawBox(game.screen, at.gaugeFrame, colour::kDarkGrey);
  drawBox(game.screen, at.gaugeInside, colour::kRed, LineKind::FilledBox);
  drawFuelLevel(game, soldierNumber, at.colour);
  drawBox(game.screen, at.halfTankMark, colour::kDarkGrey, LineKind::Line);
}

void wipeTurnMarks(Game& game) {
  Screen& screen = game.screen;
  screen.drawLine(0, 17, 640, 18, colour::kBlack, LineKind::Box);
  screen.drawLine(13, 350, 627, 369, kTurnMarksColour, LineKind::FilledBox);
  screen.drawLine(13, 350, 627, 369, kTurnMarksColour, LineKind::Box);
  for (const PanelLayout& at : kLayouts)
    drawBox(screen, at.sightBox, kTurnMarksColour, LineKind::FilledBox);
}

void drawSight(Game& game, SoldierNumber soldierNumber) {
  const PanelLayout& at = layoutOf(soldierNumber);
  drawBox(game.screen, at.sightBox, kTurnMarksColour, LineKind::FilledBox);
  drawSightMarks(game.screen, at);
}

void showBarMessage(Game& game, float colour, float column, const std::string& text) {
  game.screen.drawLine(14, 351, 626, 368, colour, LineKind::FilledBox);
  game.screen.setColor(colour);
  game.screen.locate(23, column);
  game.screen.printText(text, true);
}

void drawTopLine(Game& game) {
  Screen& screen = game.screen;
  screen.drawLine(0, 0, 640, 17, colour::kBlack, LineKind::FilledBox);
  screen.locate(1, 2);
  screen.setColor(colour::kBrown);
  screen.printText(topLineText(), false);
  screen.putImage(kBarImageLeft, kBarImageTop, game.battle.barImage, PutMode::ExclusiveOr);
  screen.drawLine(5, 16, 559, 16, colour::kLightGrey);
}

}  // namespace zeva
