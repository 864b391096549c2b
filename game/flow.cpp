#include "game/flow.h"

#include <cmath>
#include <optional>

#include "combat/helicopter.h"
#include "combat/jet.h"
#include "combat/panel.h"
#include "combat/promotion.h"
#include "combat/report.h"
#include "combat/shot.h"
#include "game/key_reading.h"
#include "game/menus.h"
#include "game/title.h"
#include "platform/codepage.h"
#include "scenes/scene.h"

namespace zeva {

namespace {

constexpr float kBarImageLeft = 5, kBarImageTop = 0, kBarImageRight = 635, kBarImageBottom = 15;
constexpr float kBlue = 1, kBrown = 6, kLightGrey = 7, kDarkGrey = 8, kBlack = 0;
constexpr float kSceneCount = 9;
constexpr float kExitTones = 10, kExitToneStep = 120;
constexpr float kExitFlightSteps = 170;

struct SightBox {
  float left, top, right, bottom, centreX, centreY;
};
// Indexed by soldier number - 1; the sight is drawn in the box of the soldier not in turn.
constexpr SightBox kSightBoxes[2] = {{141, 404, 178, 441, 160, 422},
                                     {454, 404, 490, 441, 472, 422}};
constexpr float kSightRadii[2] = {16, 8};

struct FlightKey {
  char key;  // upper case for letters
  FlightStep step;
};
constexpr FlightKey kFlightKeys[] = {
    {'.', FlightStep::MoveRight},     {',', FlightStep::MoveLeft},
    {'M', FlightStep::TurnClockwise}, {'K', FlightStep::TurnCounterclockwise},
    {'H', FlightStep::Climb},         {'P', FlightStep::Descend},
};

const std::string& topLineText() {
  static const std::string text =
      toCodePage437(" Ang(←→) Alt(↓↑) (<>)move (E)scudo (R)ecomeçar (ENTER)tiro (ESC)sair");
  return text;
}

void startProgram(Game& game) {
  Screen& screen = game.screen;
  screen.openScreen();
  screen.drawLine(kBarImageLeft, kBarImageTop, kBarImageRight, kBarImageBottom, kBlue,
                  LineKind::FilledBox);
  game.battle.barImage =
      screen.grabImage(kBarImageLeft, kBarImageTop, kBarImageRight, kBarImageBottom);
  game.battle.soundFactor = game.startMuted ? 0 : 1;
  game.battle.heliDieFaces = 5;
  game.flow = Flow::Title;
}

// A held Enter must not reach the new sortie; the first other key goes with them.
void discardPendingEnters(Game& game) {
  while (keys::lastChar(game.readKey()) == keys::kEnter) {
  }
}

void drawBattlefield(Game& game) {
  Screen& screen = game.screen;
  screen.drawLine(0, 18, 640, 450, kBlack, LineKind::FilledBox);
  screen.drawLine(8, 19, 632, 359, kDarkGrey, LineKind::Box);
  screen.drawLine(9, 20, 631, 358, kDarkGrey, LineKind::Box);
}

void drawScenery(Game& game) {
  game.reseedFromClock();
  game.battle.sceneNumber = std::floor(game.randomUnit() * kSceneCount + 1);
  if (game.forcedScene) game.battle.sceneNumber = static_cast<float>(*game.forcedScene);
  const std::optional<SceneLayout> layout = drawScene(game.machine, game.battle.sceneNumber);
  if (!layout) return;
  game.jet(1).y = layout->jet1Y;
  game.jet(2).y = layout->jet2Y;
  game.battle.floorY = layout->floorY;
  game.battle.craterRadius = layout->craterRadius;
}

void wipeTurnMarks(Game& game) {
  Screen& screen = game.screen;
  screen.drawLine(0, 17, 640, 18, kBlack, LineKind::Box);
  screen.drawLine(13, 350, 627, 369, kDarkGrey, LineKind::FilledBox);
  screen.drawLine(13, 350, 627, 369, kDarkGrey, LineKind::Box);
  for (const SightBox& box : kSightBoxes) {
    screen.drawLine(box.left, box.top, box.right, box.bottom, kDarkGrey, LineKind::FilledBox);
  }
}

void drawSight(Game& game, float soldierNumber) {
  Screen& screen = game.screen;
  const SightBox& box = kSightBoxes[soldierNumber == 2 ? 1 : 0];
  screen.drawLine(box.left, box.top, box.right, box.bottom, kDarkGrey, LineKind::FilledBox);
  for (float radius : kSightRadii) screen.drawCircle(box.centreX, box.centreY, radius, kLightGrey);
  screen.drawLine(box.centreX, box.top, box.centreX, box.bottom, kLightGrey);
  screen.drawLine(box.left, box.centreY, box.right, box.centreY, kLightGrey);
}

// The die is thrown at one turn start of the soldier and read at the next; a roll of 1
// turns that next turn into his helicopter's attack.
Flow prepareHelicopter(Game& game, float soldierNumber) {
  BattleState& battle = game.battle;
  const int i = soldierNumber == 2 ? 1 : 0;
  if (battle.heliPhase[i] == 1) {
    battle.heliRoll[i] = std::floor(game.randomUnit() * battle.heliDieFaces + 1);
    battle.heliMode[i] = std::floor(game.randomUnit() * 2 + 1);
    battle.heliPhase[i] = 2;
    drawPanel(game, soldierNumber);
    return Flow::KeyLoop;
  }
  drawPanel(game, soldierNumber);
  battle.heliPhase[i] = 1;
  return battle.heliRoll[i] == 1 ? Flow::HelicopterAttack : Flow::KeyLoop;
}

std::optional<FlightStep> flightStepOf(char key) {
  for (const FlightKey& flight : kFlightKeys) {
    if (flight.key == key) return flight.step;
  }
  return std::nullopt;
}

}  // namespace

void runGame(Game& game) {
  startProgram(game);
  while (game.flow != Flow::End) game.flow = runFlowPoint(game);
}

Flow runFlowPoint(Game& game) {
  switch (game.flow) {
    case Flow::Title:
      return showTitleScreen(game);
    case Flow::StartSortie:
      return startSortie(game);
    case Flow::StartTurn:
      return startTurn(game);
    case Flow::KeyLoop:
      return keyLoop(game);
    case Flow::HelicopterAttack:
      return helicopterAttack(game, game.battle.turn);
    case Flow::WaitNextSortie:
      return waitForNextSortie(game);
    case Flow::WaitBattleEnd:
      return waitAfterBattleEnd(game);
    case Flow::BattleReport:
      return showBattleReport(game);
    case Flow::EndMenu:
      return showEndMenu(game);
    case Flow::History:
      return showHistory(game);
    case Flow::ExitSequence:
      return exitSequence(game);
    case Flow::End:
      break;
  }
  return Flow::End;
}

Flow startSortie(Game& game) {
  discardPendingEnters(game);
  resetSortie(game);
  drawTopLine(game);
  drawBattlefield(game);
  drawScenery(game);
  drawJet(game, 1);
  drawJet(game, 2);
  drawPanel(game, 1);
  drawFuelGauge(game, 1);
  drawSoldierPanel(game, 2);
  drawFuelGauge(game, 2);
  return Flow::StartTurn;
}

Flow startTurn(Game& game) {
  // Every Enter read here starts the turn over, so a held Enter never fires twice.
  do {
    wipeTurnMarks(game);
    game.reseedFromClock();
  } while (keys::lastChar(game.readKey()) == keys::kEnter);
  const float soldierNumber = game.battle.turn;
  drawSight(game, game.other(soldierNumber));
  return prepareHelicopter(game, soldierNumber);
}

Flow keyLoop(Game& game) {
  const float soldierNumber = game.battle.turn;
  for (;;) {
    const char key = readKeyCharacter(game);
    if (const std::optional<FlightStep> step = flightStepOf(key)) {
      // Only an emptied tank ends the turn from here.
      if (const std::optional<Flow> sortieEnd = flyJet(game, soldierNumber, *step)) {
        return *sortieEnd;
      }
      continue;
    }
    switch (key) {
      case keys::kEnter:
        return fireShot(game, soldierNumber);
      case keys::kEscape:
        return Flow::ExitSequence;
      case 'R':
        switch (askRestart(game)) {
          case RestartAnswer::Restart:
            return Flow::Title;
          case RestartAnswer::Exit:
            return Flow::ExitSequence;
          case RestartAnswer::Declined:
            break;
        }
        break;
      case 'E':
        if (game.soldier(soldierNumber).shields > 0) raiseShield(game, soldierNumber);
        break;
      case 'X':
        return Flow::History;
      case 'S':
        game.battle.soundFactor = 0;
        break;
      case 'A':
        game.battle.soundFactor = 1;
        break;
      default:
        break;
    }
  }
}

Flow exitSequence(Game& game) {
  for (float i = 1; i <= kExitTones; ++i) game.tone(i * kExitToneStep, game.battle.soundFactor);
  // The jets turn their backs on each other and leave the screen at their heights.
  for (float i = 1; i <= kExitFlightSteps; ++i) {
    Jet& left = game.jet(1);
    left.x -= 1;
    left.angle = 180;
    redrawJet(game, 1);
    Jet& right = game.jet(2);
    right.x += 1;
    right.angle = 0;
    redrawJet(game, 2);
    game.machine.backend.silentAnimationStep();
  }
  return Flow::End;
}

void drawTopLine(Game& game) {
  Screen& screen = game.screen;
  screen.drawLine(0, 0, 640, 17, kBlack, LineKind::FilledBox);
  screen.locate(1, 2);
  screen.setColor(kBrown);
  screen.printText(topLineText(), false);
  screen.putImage(kBarImageLeft, kBarImageTop, game.battle.barImage, PutMode::ExclusiveOr);
  screen.drawLine(5, 16, 559, 16, kLightGrey);
}

}  // namespace zeva
