/*
 * Paints the control panel below the battlefield, the message bar and the key help line from the
 * battle's records, which it reads and leaves unchanged. Positions come from a table with one
 * layout per soldier, so the same helpers serve both halves. drawPanel greys the waiting soldier's
 * half, then hands the active one to drawSoldierPanel, which ends with the fuel gauge. The text
 * helpers print in whatever colour was set last, so the order of setColor and print calls matters
 * throughout.
 */
#include "combat/panel.h"

#include <cmath>

#include "combat/helicopter.h"
#include "combat/jet.h"
#include "machine/codepage.h"
#include "state/colour_roles.h"

namespace zeva {

namespace {

// Two opposite corners or, when drawn with LineKind::Line, the two ends of a line.
struct Box {
  float x1, y1, x2, y2;
};

// Where each soldier's half of the panel puts its items. Text columns are those of the
// text grid; everything else is in pixels.
struct PanelLayout {
  float textColumn;    // the name line, the angle, the shield count
  float shotsColumn;   // "tiros="
  float countsColumn;  // "de1a=" and "comb="
  float firstSquareX;  // rank square i stands at 8 * i + this
  Box outerFrame;
  Box innerFrame;
  // Has equal x values at both corners, so drawn as a box it comes out as a vertical line.
  Box divider;
  float sightX, sightY;  // gun-sight centre
  Box sightVertical;
  Box sightHorizontal;
  Box sightBox;  // filled anew at every turn start
  // A point inside sightBox, so filling that box also clears the ground the helicopter warning
  // stands on.
  float helicopterX, helicopterY;
  Box gaugeFrame;
  Box gaugeInside;
  // Repeats the left, right and bottom edges of gaugeInside for the fuel level, so change them
  // together.
  float gaugeLeft, gaugeRight, gaugeBottom;
  // Crosses the gauge at y 417, halfway between the inside's top at 392 and its bottom at 443, and
  // sticks out two pixels on either side of the frame.
  Box halfTankMark;
  float colour;  // the soldier's own colour
  const char* rankSquare;
};

// Indexed by SoldierNumber::index() and filled by position, so a new field needs its value at the
// same place in both entries. The second half is not simply the first one shifted: the helicopter
// stands 13 pixels left of the sight's centre in the first and 14 pixels right of it in the
// second.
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

// Pen commands in the style of BASIC's DRAW: an outline three pixels a side, a move inside without
// drawing, then a fill that stops at the border colour. The outline and border colours must match,
// or the fill would run out of the square.
constexpr const char* kGreySquare = "c8 d3 r3 u3 l3 bf1 p8,8";
constexpr float kSightColour = colour::kLightGrey;
constexpr float kSightRadii[2] = {16, 8};
constexpr float kTurnMarksColour = colour::kDarkGrey;
constexpr float kRankSquares = 11;
constexpr float kRankSquareY = 378;
// The fuel count turns red strictly below this: 10 is red, 11 still has the soldier's colour.
constexpr float kLowFuel = 11;

const PanelLayout& layoutOf(SoldierNumber soldierNumber) { return kLayouts[soldierNumber.index()]; }

// The message bar as a new turn wipes it, and the fill under a message, one pixel inside.
constexpr Box kMessageBarArea = {13, 350, 627, 369};
constexpr Box kMessageBarFill = {14, 351, 626, 368};

// Converted to code page 437 on the first call and kept, so later calls return the same string.
const std::string& topLineText() {
  static const std::string text =
      toCodePage437(" Ang(←→) Alt(↓↑) (<>)move (E)scudo (R)ecomeçar (ENTER)tiro (ESC)sair");
  return text;
}

void drawBox(Screen& screen, const Box& box, float colour, LineKind kind = LineKind::Box) {
  screen.drawLine(box.x1, box.y1, box.x2, box.y2, colour, kind);
}

// Level flight is 0 degrees for the first soldier and 180 for the second, who faces the other way.
// So 10 points down for the first and 170 for the second, while exactly level counts as not down.
bool nosePointsDown(const Jet& jet, SoldierNumber soldierNumber) {
  return soldierNumber.isSecond() ? jet.angle < 180 : jet.angle > 0;
}

void printLabelledNumber(Screen& screen, float row, float column, const char* label, float value) {
  screen.locate(row, column);
  screen.printText(label, AfterText::StayOnRow);
  screen.printNumber(value, AfterText::NextRow);
}

// The grey labels and counts shared by both kinds of half; the fuel count comes later.
void printCounts(Screen& screen, SoldierNumber soldierNumber, const Soldier& soldier) {
  const PanelLayout& at = layoutOf(soldierNumber);
  screen.setColor(colour::kDarkGrey);
  screen.locate(26, at.textColumn);
  screen.printText("Angulo =", AfterText::NextRow);
  // The last shot's angle goes in brackets under the current one. The blanks after the bracket
  // cover what a longer number left behind.
  screen.locate(27, at.textColumn);
  screen.printText("[", AfterText::StayOnRow);
  screen.printNumber(soldier.lastShotAngle, AfterText::StayOnRow);
  screen.printText("]   ", AfterText::NextRow);
  printLabelledNumber(screen, 28, at.textColumn, "escudo =", soldier.shields);
  printLabelledNumber(screen, 26, at.shotsColumn, "tiros=", soldier.sortieShots);
  printLabelledNumber(screen, 27, at.countsColumn, "de1a=", soldier.firstShotHits);
}

void printNameLine(Screen& screen, SoldierNumber soldierNumber, const Soldier& soldier) {
  screen.locate(25, layoutOf(soldierNumber).textColumn);
  screen.printText(soldier.rankLabel, AfterText::StayOnRow);
  screen.printText(soldier.name, AfterText::NextRow);
}

// Starts eight columns in, just past the eight characters of "Angulo =" that printCounts writes on
// the same row. The colour is the caller's, which lets the active half warn in red.
void printAngle(Screen& screen, SoldierNumber soldierNumber, const Jet& jet) {
  screen.locate(26, layoutOf(soldierNumber).textColumn + 8);
  screen.printNumber(angleFromHorizontal(jet, soldierNumber), AfterText::StayOnRow);
  screen.printText(" ", AfterText::NextRow);
}

// The plotted point is where the pen commands start. Squares stand 8 pixels apart: in the first
// soldier's half square 1 is at x 19 and square 11 at x 99.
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

void drawFuelLevel(Screen& screen, const PanelLayout& at, float fuel, float fuelScale,
                   float colour) {
  // Screen y grows downward, so more fuel means a smaller top. With fuel times scale at 20, the
  // level runs from y 423 down to 443.
  const float levelTop = at.gaugeBottom - fuel * fuelScale;
  screen.drawLine(at.gaugeLeft, at.gaugeBottom, at.gaugeRight, levelTop, colour,
                  LineKind::FilledBox);
}

void drawInactiveHalf(Screen& screen, const BattleState& battle, SoldierNumber soldierNumber,
                      const Soldier& soldier, const Jet& jet) {
  const PanelLayout& at = layoutOf(soldierNumber);
  // Also sets the grey in which the fuel count, name and angle below are printed, so it has to
  // come first.
  printCounts(screen, soldierNumber, soldier);
  printLabelledNumber(screen, 28, at.countsColumn, "comb=", jet.fuel);
  drawGreySquares(screen, at);
  printNameLine(screen, soldierNumber, soldier);
  printAngle(screen, soldierNumber, jet);
  drawBox(screen, at.outerFrame, colour::kDarkGrey);
  drawBox(screen, at.innerFrame, colour::kDarkGrey);
  drawBox(screen, at.divider, colour::kDarkGrey);
  // Only the level turns grey; the red above it stays.
  drawFuelLevel(screen, at, jet.fuel, battle.fuelScale, colour::kDarkGrey);
  drawBox(screen, at.halfTankMark, colour::kDarkGrey, LineKind::Line);
}

}  // namespace

void drawPanel(Screen& screen, const BattleState& battle, const std::array<Soldier, 2>& soldiers,
               const std::array<Jet, 2>& jets, SoldierNumber activeSoldier) {
  const SoldierNumber other = activeSoldier.other();
  drawInactiveHalf(screen, battle, other, soldiers[other.index()], jets[other.index()]);
  drawSoldierPanel(screen, battle, activeSoldier, soldiers[activeSoldier.index()],
                   jets[activeSoldier.index()]);
}

void drawSoldierPanel(Screen& screen, const BattleState& battle, SoldierNumber soldierNumber,
                      const Soldier& soldier, const Jet& jet) {
  const PanelLayout& at = layoutOf(soldierNumber);

  screen.setColor(colour::kDarkGrey);
  // The battle's start time belongs to the top text row, outside the panel, but is written again
  // here with the active half.
  screen.locate(1, 71);
  screen.printText(" ", AfterText::StayOnRow);
  screen.printText(battle.startTime, AfterText::StayOnRow);
  screen.printText(" ", AfterText::NextRow);
  printCounts(screen, soldierNumber, soldier);

  screen.setColor(jet.fuel < kLowFuel ? colour::kRed : at.colour);
  printLabelledNumber(screen, 28, at.countsColumn, "comb=", jet.fuel);

  screen.setColor(jet.colour);
  printNameLine(screen, soldierNumber, soldier);
  // All eleven squares are greyed first and the soldier's ranks painted over them, so a lost rank
  // goes back to grey. Rank 3 leaves three coloured squares and eight grey ones.
  drawGreySquares(screen, at);
  for (float i = 1; i <= soldier.rank; i += 1) drawRankSquare(screen, at, i, at.rankSquare);

  screen.setColor(nosePointsDown(jet, soldierNumber) ? colour::kRed : jet.colour);
  printAngle(screen, soldierNumber, jet);

  drawBox(screen, at.outerFrame, jet.colour);
  drawBox(screen, at.innerFrame, jet.colour);

  // The warning that this soldier's own helicopter attack is due.
  const std::size_t index = soldierNumber.index();
  // The roll counts only in the ReadDie phase; in another phase a 1 shows no helicopter.
  if (battle.heliPhase[index] == HelicopterPhase::ReadDie && battle.heliRoll[index] == 1) {
    drawHelicopter(screen, soldierNumber, at.helicopterX, at.helicopterY,
                   battle.heliMode[index] == HelicopterMode::Jerky ? colour::kRed : at.colour);
  }

  // Drawn after the helicopter, so that the circles and the cross lie over it.
  drawSightMarks(screen, at);

  drawBox(screen, at.divider, jet.colour);
  drawFuelGauge(screen, soldierNumber, jet.fuel, battle.fuelScale);
}

void drawFuelGauge(Screen& screen, SoldierNumber soldierNumber, float fuel, float fuelScale) {
  const PanelLayout& at = layoutOf(soldierNumber);
  drawBox(screen, at.gaugeFrame, colour::kDarkGrey);
  // The whole inside is filled red and the level painted over it from the bottom, so the red left
  // above shows the fuel used. The half-tank mark comes last because both fills would cover it.
  drawBox(screen, at.gaugeInside, colour::kRed, LineKind::FilledBox);
  drawFuelLevel(screen, at, fuel, fuelScale, at.colour);
  drawBox(screen, at.halfTankMark, colour::kDarkGrey, LineKind::Line);
}

void wipeTurnMarks(Screen& screen) {
  screen.drawLine(0, 17, 640, 18, colour::kBlack, LineKind::Box);
  drawBox(screen, kMessageBarArea, kTurnMarksColour, LineKind::FilledBox);
  drawBox(screen, kMessageBarArea, kTurnMarksColour);
  // The cross spans the sight box and the larger circle stays within it, x 144 to 176 inside 141
  // to 178 for the first soldier, so the fill removes the whole sight. drawSight brings it back
  // for one soldier.
  for (const PanelLayout& at : kLayouts)
    drawBox(screen, at.sightBox, kTurnMarksColour, LineKind::FilledBox);
}

void drawSight(Screen& screen, SoldierNumber soldierNumber) {
  const PanelLayout& at = layoutOf(soldierNumber);
  drawBox(screen, at.sightBox, kTurnMarksColour, LineKind::FilledBox);
  drawSightMarks(screen, at);
}

void fillMessageBar(Screen& screen, float colour) {
  drawBox(screen, kMessageBarFill, colour, LineKind::FilledBox);
}

void showBarMessage(Screen& screen, float colour, float column, const std::string& text) {
  // The fill covers the text row, so it must come before the text.
  fillMessageBar(screen, colour);
  screen.setColor(colour);
  screen.locate(kMessageBarRow, column);
  screen.printText(text, AfterText::NextRow);
}

void drawTopLine(Screen& screen, const ImageBlock& barImage) {
  // The bar image is combined by exclusive or, so it needs this black ground: put over its own
  // earlier copy, it would cancel itself out. The wipe also takes the start time, which
  // drawSoldierPanel writes again.
  screen.drawLine(0, 0, 640, 17, colour::kBlack, LineKind::FilledBox);
  screen.locate(1, 2);
  screen.setColor(colour::kBrown);
  screen.printText(topLineText(), AfterText::StayOnRow);
  screen.putImage(kBarImageLeft, kBarImageTop, barImage, PutMode::ExclusiveOr);
  screen.drawLine(5, 16, 559, 16, colour::kLightGrey);
}

}  // namespace zeva
