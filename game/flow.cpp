/*
 * Runs the game as a chain of flow points over one shared Game object: runGame sets up the screen
 * and the values kept for the run, then calls runFlowPoint until a point answers Flow::End. A
 * sortie goes from startSortie to startTurn and on to keyLoop or helicopterAttack, whose combat
 * outcome flowAfter turns into the next turn, a wait or the exit. The waits lead on to a new
 * sortie or to the battle report.
 */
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
#include "machine/palette.h"
#include "scenes/scene.h"
#include "scenes/scene_table.h"
#include "scenes/scenery.h"
#include "state/ranks.h"

namespace zeva {

namespace {

constexpr float kExitTones = 10, kExitToneStep = 120;
constexpr float kExitFlightSteps = 170;

void startProgram(Game& game) {
  Screen& screen = game.screen;
  screen.openScreen();
  screen.drawLine(kBarImageLeft, kBarImageTop, kBarImageRight, kBarImageBottom, colour::kBlue,
                  LineKind::FilledBox);
  // The top line of every sortie and the end menu reuse this image, so the blue box must be on the
  // screen before the grab.
  game.battle.barImage =
      screen.grabImage(kBarImageLeft, kBarImageTop, kBarImageRight, kBarImageBottom);
  game.battle.soundFactor = game.startMuted ? 0 : 1;
  game.battle.heliDieFaces = 5;
  game.flow = Flow::Title;
}

void drawBattlefield(Screen& screen) {
  // The box wipes the field from row 18 down and leaves the rows above to the top line. The frame
  // goes on afterwards, or the black could cover it.
  screen.drawLine(0, 18, 640, 450, colour::kBlack, LineKind::FilledBox);
  drawFieldFrame(screen);
}

// The scene is drawn from a fresh seed; the jets, the floor and the crater follow it.
void chooseScene(Game& game) {
  game.reseedFromClock();
  // Scenes count from 1: a draw of 0 gives 1, and a draw just below 1 gives kSceneCount.
  game.battle.sceneNumber = std::floor(game.randomUnit() * static_cast<float>(kSceneCount) + 1);
  // Replacing the number after the draw moves the random sequence on by the same amount with or
  // without a forced scene.
  if (game.forcedScene) game.battle.sceneNumber = static_cast<float>(*game.forcedScene);
  const std::optional<SceneLayout> layout = drawScene(game.machine, game.battle.sceneNumber);
  // A number without a layout leaves the jets' heights, the floor and the crater as they were.
  if (!layout) return;
  game.jet(kSoldier1).y = layout->jet1Y;
  game.jet(kSoldier2).y = layout->jet2Y;
  game.battle.floorY = layout->floorY;
  game.battle.craterRadius = layout->craterRadius;
}

// The die is thrown at one turn start of the soldier and read at the next; a roll of 1
// turns that next turn into his helicopter's attack.
Flow prepareHelicopter(Game& game, SoldierNumber soldierNumber) {
  BattleState& battle = game.battle;
  const std::size_t i = soldierNumber.index();
  if (battle.heliPhase[i] == HelicopterPhase::ThrowDie) {
    // With 5 faces a draw of 0.1 gives floor(1.5) = 1, an attack next time, while 0.5 gives
    // floor(3.5) = 3, an ordinary turn. Throwing and reading alternate, so within a sortie the
    // helicopter comes at most every second turn of a soldier.
    battle.heliRoll[i] = std::floor(game.randomUnit() * battle.heliDieFaces + 1);
    const float mode = std::floor(game.randomUnit() * 2 + 1);
    battle.heliMode[i] = mode == 2 ? HelicopterMode::Jerky : HelicopterMode::Steady;
    battle.heliPhase[i] = HelicopterPhase::ReadDie;
    drawPanel(game.screen, battle, game.soldiers, game.jets, soldierNumber);
    return Flow::KeyLoop;
  }
  // As in the branch above, the panel is drawn while the phase stands at ReadDie; resetting the
  // phase first would hand it another one.
  drawPanel(game.screen, battle, game.soldiers, game.jets, soldierNumber);
  battle.heliPhase[i] = HelicopterPhase::ThrowDie;
  return battle.heliRoll[i] == 1 ? Flow::HelicopterAttack : Flow::KeyLoop;
}

// Esc leaves, R asks for a restart, the space bar goes on to `onSpace`.
Flow waitUnderMessage(Game& game, Flow onSpace) {
  for (;;) {
    const char key = readKeyCharacter(game);
    if (key == keys::kEscape) return Flow::ExitSequence;
    if (key == ' ') return onSpace;
    if (key == 'R') {
      // A declined restart has put the screen back, so the wait simply goes on.
      if (const std::optional<Flow> restart = restartFlow(game)) return *restart;
    }
  }
}

}  // namespace

// The loop stores the next point only once the current one has returned, so game.flow names the
// point that is running.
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
      return helicopterAttack(game);
    case Flow::WaitForNextSortie:
      return waitForNextSortie(game);
    case Flow::WaitBattleEnd:
      return waitBattleEnd(game);
    case Flow::BattleReport:
      return battleReport(game);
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
  // A held Enter must not reach the new sortie.
  game.discardKeys(keys::kEnter);
  resetSortie(game);
  Screen& screen = game.screen;
  const BattleState& battle = game.battle;
  drawTopLine(screen, battle.barImage);
  drawBattlefield(screen);
  // Comes before the jets are drawn: it sets their heights, and the scene could otherwise be
  // painted over them.
  chooseScene(game);
  for (const SoldierNumber soldier : {kSoldier1, kSoldier2}) {
    drawJet(screen, game.jet(soldier), battle.jetSize);
  }
  drawPanel(screen, battle, game.soldiers, game.jets, kSoldier1);
  drawFuelGauge(screen, kSoldier1, game.jet(kSoldier1).fuel, battle.fuelScale);
  drawSoldierPanel(screen, battle, kSoldier2, game.soldier(kSoldier2), game.jet(kSoldier2));
  drawFuelGauge(screen, kSoldier2, game.jet(kSoldier2).fuel, battle.fuelScale);
  return Flow::StartTurn;
}

Flow startTurn(Game& game) {
  // Every Enter read here starts the turn over, so a held Enter never fires twice.
  do {
    wipeTurnMarks(game.screen);
    game.reseedFromClock();
  } while (keys::lastChar(game.readKey()) == keys::kEnter);
  // The key that ended the loop is used up: a flight key pressed there does not move the jet.
  const SoldierNumber soldierNumber = game.battle.turn;
  drawSight(game.screen, soldierNumber.other());
  return prepareHelicopter(game, soldierNumber);
}

Flow keyLoop(Game& game) {
  const SoldierNumber soldierNumber = game.battle.turn;
  for (;;) {
    const char key = readKeyCharacter(game);
    // Flight keys are tried first. The arrows arrive as H, P, K and M, so those letters fly the
    // jet too and cannot serve as commands in the switch below.
    if (const std::optional<FlightStep> step = flightStepOf(key)) {
      // Only an emptied tank ends the turn from here.
      const Outcome outcome = flyJet(game, soldierNumber, *step);
      if (outcome == Outcome::TurnGoesOn) continue;
      return flowAfter(outcome);
    }
    switch (key) {
      case keys::kEnter:
        return flowAfter(fireShot(game, soldierNumber));
      case keys::kEscape:
        return Flow::ExitSequence;
      case 'R':
        if (const std::optional<Flow> restart = restartFlow(game)) return *restart;
        break;
      case 'E':
        if (game.soldier(soldierNumber).shields > 0) raiseShield(game, soldierNumber);
        break;
      case 'X':
        // Leaves the battle for good: the history page leads to the end menu, and that only to the
        // title, the history or the exit.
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

Flow flowAfter(Outcome outcome) {
  switch (outcome) {
    case Outcome::TurnGoesOn:
      return Flow::KeyLoop;
    case Outcome::TurnPassed:
      return Flow::StartTurn;
    case Outcome::Hit:
    case Outcome::PromotionLost:
      return Flow::WaitForNextSortie;
    case Outcome::BattleWon:
      return Flow::WaitBattleEnd;
    case Outcome::EscapePressed:
      return Flow::ExitSequence;
  }
  return Flow::ExitSequence;
}

std::optional<Flow> restartFlow(Game& game) {
  switch (askRestart(game)) {
    case RestartAnswer::Restart:
      return Flow::Title;
    case RestartAnswer::Exit:
      return Flow::ExitSequence;
    case RestartAnswer::Declined:
      break;
  }
  return std::nullopt;
}

Flow helicopterAttack(Game& game) {
  return flowAfter(attackWithHelicopter(game, game.battle.turn));
}

Flow waitForNextSortie(Game& game) { return waitUnderMessage(game, Flow::StartSortie); }

Flow waitBattleEnd(Game& game) { return waitUnderMessage(game, Flow::BattleReport); }

Flow battleReport(Game& game) {
  // A double promotion from 10 gives 12; the ladder, and the report, end at 11.
  for (Soldier& soldier : game.soldiers) {
    if (soldier.rank > kMarshalRank) soldier.rank = kMarshalRank;
  }
  showBattleReport(game);
  return Flow::EndMenu;
}

Flow exitSequence(Game& game) {
  for (float i = 1; i <= kExitTones; ++i) game.tone(i * kExitToneStep, game.battle.soundFactor);
  // The jets turn their backs on each other and leave the screen at their heights.
  for (float i = 1; i <= kExitFlightSteps; ++i) {
    // Both jets move one unit per pass and share one animation step, 170 units each from wherever
    // the battle or the history page left them.
    Jet& left = game.jet(kSoldier1);
    left.x -= 1;
    left.angle = 180;
    redrawJet(game.screen, left, game.battle.jetSize, game.battle.skyColour);
    Jet& right = game.jet(kSoldier2);
    right.x += 1;
    right.angle = 0;
    redrawJet(game.screen, right, game.battle.jetSize, game.battle.skyColour);
    game.machine.silentAnimationStep();
  }
  return Flow::End;
}

}  // namespace zeva
