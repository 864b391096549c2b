#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>

#include "game/key_reading.h"
#include "machine/palette.h"
#include "state/colour_roles.h"
#include "state/state_json.h"
#include "tests/game/game_run.h"

namespace zeva::testing {
namespace {

// Soldier 1 flies x 50 -> 100 -> 30 -> 60: the 150th costly step empties his tank.
const std::string kEmptySoldierOnesTank = "key s\nkey . 50\nkey , 70\nkey . 30\n";
// Nose straight up: the shot leaves the top at once and its mirror image the bottom,
// a miss that touches no pixel of the battlefield. Soldier 2 turns to 270 for the same.
const std::string kAimSoldierOneUp = "key k 180\n";
// One press turns a jet by half a degree, so 180 presses make 90: soldier 2 goes from 180 to 270,
// soldier 1 from 0 to -90. That is more presses than the 150 steps a tank holds, so aiming relies
// on turns costing no fuel.
const std::string kAimSoldierTwoUp = "key m 180\n";

constexpr int kCyan = role::jetColourOf(kSoldier1);
constexpr int kLightBlue = role::jetColourOf(kSoldier2);

// A sortie starts with both jets level on their own sides, facing each other, tanks full.
void expectJetsAtTheirStarts(const Game& game) {
  EXPECT_EQ(game.jet(1).x, 50);
  EXPECT_EQ(game.jet(2).x, 580);
  EXPECT_EQ(game.jet(1).angle, 0);
  EXPECT_EQ(game.jet(2).angle, 180);
  EXPECT_EQ(game.jet(1).fuel, 150);
  EXPECT_EQ(game.jet(2).fuel, 150);
}

TEST(ProgramStart, CapturesTheBlueBarAndSwitchesTheSoundOn) {
  GameRun run("");
  EXPECT_TRUE(run.run());
  const ImageBlock& bar = run.game.battle.barImage;
  EXPECT_EQ(bar.width, 631);
  EXPECT_EQ(bar.height, 16);
  EXPECT_TRUE(
      std::all_of(bar.pixels.begin(), bar.pixels.end(), [](auto p) { return p == colour::kBlue; }));
  EXPECT_EQ(run.game.battle.soundFactor, 1);
  EXPECT_EQ(run.game.battle.heliDieFaces, 5);
}

TEST(StartSortie, PlacesJetsAndFillsTanks) {
  GameRun run(kRegister);
  EXPECT_TRUE(run.run());
  Game& game = run.game;
  expectJetsAtTheirStarts(game);
  EXPECT_GE(game.battle.jetSize, 12);
  EXPECT_LE(game.battle.jetSize, 19);
  EXPECT_GE(game.battle.sceneNumber, 1);
  EXPECT_LE(game.battle.sceneNumber, 9);
  EXPECT_EQ(run.pixel(8, 100), colour::kDarkGrey);  // the battlefield frame
  EXPECT_EQ(run.pixel(9, 100), colour::kDarkGrey);
}

TEST(StartSortie, ForcedSceneReplacesTheDraw) {
  GameRun run(kRegister);
  // Has to be set before run(), because the scene is chosen while the game runs.
  run.game.forcedScene = 7;
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.battle.sceneNumber, 7);
}

TEST(TopLine, BlueBarWithGreyTextAndUnderline) {
  GameRun run(kRegister);
  EXPECT_TRUE(run.run());
  std::set<int> barColours;
  for (int y = 0; y < 16; ++y) {
    for (int x = 5; x < 560; ++x) barColours.insert(run.pixel(x, y));
  }
  EXPECT_EQ(barColours, (std::set<int>{colour::kBlue, colour::kLightGrey}));
  EXPECT_EQ(run.pixel(4, 8), colour::kBlack);
  EXPECT_EQ(run.pixel(5, 16), colour::kLightGrey);  // the underline
  EXPECT_EQ(run.pixel(559, 16), colour::kLightGrey);
  EXPECT_EQ(run.pixel(560, 16), colour::kBlack);
}

struct SightCase {
  std::string script;
  int turn;
  int centreX;  // of the box of the soldier not in turn
};
constexpr int kSightY = 422;

class SightBox : public ::testing::TestWithParam<SightCase> {};

// The active half of the panel draws its own sight; the other box holds a sight only
// because the turn start drew it there.
TEST_P(SightBox, StandsInTheBoxOfTheSoldierNotInTurn) {
  const SightCase& sight = GetParam();
  GameRun run(kRegister + sight.script);
  EXPECT_TRUE(run.run());
  ASSERT_EQ(run.game.flow, Flow::KeyLoop);
  ASSERT_EQ(run.game.battle.turn, sight.turn);
  EXPECT_EQ(run.pixel(sight.centreX, kSightY), colour::kLightGrey);
  EXPECT_EQ(run.pixel(sight.centreX + 8, kSightY), colour::kLightGrey);
  EXPECT_EQ(run.pixel(sight.centreX + 12, kSightY + 5), colour::kDarkGrey);  // between the circles
}

// Soldier 1 is in turn straight after registration, so soldier 2's box at 472 is probed. In the
// second case a missed shot passes the turn, and soldier 1's box at 160 is the one to look at.
INSTANTIATE_TEST_SUITE_P(BothTurns, SightBox,
                         ::testing::Values(SightCase{"", 1, 472},
                                           SightCase{"key s\n" + kAimSoldierOneUp + "key enter\n",
                                                     2, 160}),
                         [](const auto& info) { return info.param.turn == 1 ? "One" : "Two"; });

// The first Enter fires; the two that arrive with it must not count as further shots for either
// soldier.
TEST(KeyLoop, BurstOfEntersFiresOneShot) {
  GameRun run(kRegister + "key s\nburst enter enter enter\n");
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.soldier(1).totalShots, 1);
  EXPECT_EQ(run.game.soldier(2).totalShots, 0);
}

// Enter keys still pending after a shot must not fire the next soldier's shot, and the
// one key after them goes too (here X, which would open the history page).
TEST(StartTurn, DrainsPendingEntersAndTheKeyAfterThem) {
  GameRun run(kRegister + "key s\n" + kAimSoldierOneUp + "burst enter a enter enter x\n");
  EXPECT_TRUE(run.run());
  // Had the X come through, the run would have stopped in the end menu, as it does in the History
  // test.
  EXPECT_EQ(run.game.flow, Flow::KeyLoop);
  EXPECT_EQ(run.game.battle.turn, 2);
  EXPECT_EQ(run.game.soldier(1).totalShots, 1);
  EXPECT_EQ(run.game.soldier(2).totalShots, 0);
}

// At 12:00:02 the first throw of each die is a 1 (both are seeded from the same clock).
TEST(StartTurn, ARollOfOneReplacesTheSoldiersNextTurnByHisHelicopter) {
  const double rollsOne = 12 * 3600 + 2;
  // Each soldier fires once and misses, so the turn comes back to soldier 1 within the same
  // sortie. That second turn is where his earlier throw is read.
  const std::string bothMiss =
      kRegister + "key s\n" + kAimSoldierOneUp + "key enter\n" + kAimSoldierTwoUp + "key enter\n";
  // Registration alone reaches the start of soldier 1's first turn, which throws his die and
  // leaves the result to be read at his next one.
  GameRun thrown(kRegister, rollsOne);
  EXPECT_TRUE(thrown.run());
  ASSERT_EQ(thrown.game.battle.heliRoll[0], 1);
  EXPECT_EQ(thrown.game.battle.heliPhase[0], HelicopterPhase::ReadDie);
  EXPECT_EQ(thrown.game.flow, Flow::KeyLoop);  // the throw itself leaves the turn alone

  GameRun attack(bothMiss, rollsOne);
  EXPECT_TRUE(attack.run());
  EXPECT_EQ(attack.game.flow, Flow::HelicopterAttack);
  EXPECT_EQ(attack.game.battle.turn, 1);
  // Reading the die sets the phase back to ThrowDie whatever the roll was; the run with a 3 below
  // ends in the same phase without an attack.
  EXPECT_EQ(attack.game.battle.heliPhase[0], HelicopterPhase::ThrowDie);
  EXPECT_EQ(attack.game.battle.heliPhase[1],
            HelicopterPhase::ReadDie);  // soldier 2's roll still waits
  EXPECT_NE(gameStateJson(attack.game).find("\"flow\":\"helicopterAttack\""), std::string::npos);

  GameRun noAttack(bothMiss, 12 * 3600);  // the throws are a 3 at noon
  EXPECT_TRUE(noAttack.run());
  ASSERT_EQ(noAttack.game.battle.heliRoll[0], 3);
  EXPECT_EQ(noAttack.game.flow, Flow::KeyLoop);
  EXPECT_EQ(noAttack.game.battle.turn, 1);
  EXPECT_EQ(noAttack.game.battle.heliPhase[0], HelicopterPhase::ThrowDie);
}

// The flight runs on by itself: its key polls are no waits, so the next script line
// waits for what follows the attack (at 12:00:02 soldier 2's helicopter comes next).
TEST(StartTurn, AHelicopterFlightTakesNoScriptedKeys) {
  // The first space answers the wait after soldier 1's attack and the second the one after soldier
  // 2's. Each attack takes the place of a turn, so soldier 1 is in turn again at the end.
  const std::string attackThenNextTurn = kRegister + "key s\n" + kAimSoldierOneUp + "key enter\n" +
                                         kAimSoldierTwoUp + "key enter\nkey space\nkey space\n";
  GameRun run(attackThenNextTurn, 12 * 3600 + 2);
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.flow, Flow::KeyLoop);  // both attacks flown to their end
  EXPECT_EQ(run.game.battle.turn, 1);
}

// The change is the sum of three presses of the key, not that of a single one.
struct FlightCase {
  const char* key;
  float x, y, angle;  // change of jet 1
};

class FlightKeys : public ::testing::TestWithParam<FlightCase> {};

TEST_P(FlightKeys, SteerSoldierOnesJet) {
  const FlightCase& flight = GetParam();
  // The baseline is a run without the flight keys: the starting height is drawn from the clock, so
  // the test compares two runs from the same second instead of naming a height.
  GameRun before(kRegister);
  EXPECT_TRUE(before.run());
  GameRun after(kRegister + "key " + flight.key + " 3\n");
  EXPECT_TRUE(after.run());
  const Jet& was = before.game.jet(1);
  const Jet& is = after.game.jet(1);
  // Exact comparison of floats works because the steps are whole pixels and half degrees, which
  // binary floats hold without rounding.
  EXPECT_EQ(is.x - was.x, flight.x);
  EXPECT_EQ(is.y - was.y, flight.y);
  EXPECT_EQ(is.angle - was.angle, flight.angle);
  EXPECT_EQ(after.game.flow, Flow::KeyLoop);
}

// Three presses move a jet 3 pixels or turn it 3 * 0.5 = 1.5 degrees. Capitals and small letters
// are mixed on purpose of coverage: K and H must act like k and h.
INSTANTIATE_TEST_SUITE_P(LettersAndArrowsAlike, FlightKeys,
                         ::testing::Values(FlightCase{".", 3, 0, 0}, FlightCase{",", -3, 0, 0},
                                           FlightCase{"m", 0, 0, 1.5f},
                                           FlightCase{"right", 0, 0, 1.5f},
                                           FlightCase{"K", 0, 0, -1.5f},
                                           FlightCase{"left", 0, 0, -1.5f},
                                           FlightCase{"H", 0, -3, 0}, FlightCase{"up", 0, -3, 0},
                                           FlightCase{"p", 0, 3, 0}, FlightCase{"down", 0, 3, 0}));

// The pilot presses the keys of the table: each flies its own step.
TEST(FlightKeyTable, EachStepsKeyFliesThatStep) {
  for (const FlightKey& flight : flightKeys()) {
    EXPECT_EQ(flightKeyOf(flight.step), flight.key);
    EXPECT_EQ(flightStepOf(keyCharacter(flight.key)), flight.step);
  }
}

TEST(KeyLoop, ShieldOnlyWhileChargesLeft) {
  // A soldier starts with three charges. The fourth press, a capital E, finds none left and must
  // neither take the count to -1 nor leave the key loop.
  GameRun run(kRegister + "key s\nkey e\nkey .\nkey e\nkey .\nkey e\nkey .\nkey E\nkey .\n");
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.soldier(1).shields, 0);
  EXPECT_EQ(run.game.flow, Flow::KeyLoop);
}

TEST(ExitSequence, TenRisingTonesThenTheJetsFlyOff) {
  GameRun run(kRegister + "key esc\n");
  // False, because Escape makes the game end by itself rather than wait for more script.
  EXPECT_FALSE(run.run());
  EXPECT_EQ(run.game.flow, Flow::End);
  const std::vector<SoundLog::Entry> tones = run.tones();
  // Must stop the test when it fails: tones.end() - 10 below would otherwise point before the
  // start of the vector.
  ASSERT_GE(tones.size(), 10u);
  const std::vector<SoundLog::Entry> exitTones(tones.end() - 10, tones.end());
  for (int i = 0; i < 10; ++i) {
    // The frequencies climb from 120 to 1200 in steps of 120.
    EXPECT_EQ(exitTones[i].frequency, (i + 1) * 120);
    EXPECT_EQ(exitTones[i].units, 22);
  }
  // Each tone starts when the one before it is over: nine gaps of 22 units make 198.
  EXPECT_EQ(exitTones[9].start - exitTones[0].start, 198);
  // Each jet turns round and leaves by its own side, soldier 1's to -120 and soldier 2's to 750.
  EXPECT_EQ(run.game.jet(1).x, 50 - 170);
  EXPECT_EQ(run.game.jet(2).x, 580 + 170);
  EXPECT_EQ(run.game.jet(1).angle, 180);
  EXPECT_EQ(run.game.jet(2).angle, 0);
}

TEST(ExitSequence, SilentTonesWhenTheSoundIsOffAndNoJetLeftOnTheBattlefield) {
  GameRun before(kRegister);
  EXPECT_TRUE(before.run());
  GameRun run(kRegister + "key delete\nkey esc\n");
  EXPECT_FALSE(run.run());
  const std::vector<SoundLog::Entry> tones = run.tones();
  ASSERT_EQ(tones.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(tones[i].frequency, (i + 1) * 120);
    EXPECT_EQ(tones[i].units, 0);
  }
  EXPECT_EQ(run.game.jet(1).y, before.game.jet(1).y);
  EXPECT_EQ(run.game.jet(2).y, before.game.jet(2).y);
  for (int y = 21; y < 350; ++y) {
    for (int x = 10; x < 630; ++x) {
      const int colour = run.pixel(x, y);
      ASSERT_TRUE(colour != kCyan && colour != kLightBlue) << x << "," << y;
    }
  }
}

TEST(SoundSwitch, SSilencesEveryToneAndABringsThemBack) {
  // The last four tones are the four moves: three made in silence, then one after A has brought
  // the sound back, at its full 7 units.
  GameRun run(kRegister + "key s\nkey . 3\nkey a\nkey .\n");
  EXPECT_TRUE(run.run());
  const std::vector<SoundLog::Entry> all = run.tones();
  ASSERT_GE(all.size(), 4u);
  const std::vector<SoundLog::Entry> tones(all.end() - 4, all.end());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tones[i].units, 0);
  EXPECT_EQ(tones[3].units, 7);
  EXPECT_EQ(tones[3].frequency, 1000);
}

TEST(SoundSwitch, DeleteActsAsS) {
  GameRun run(kRegister + "key delete\n");
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.battle.soundFactor, 0);
}

// S has two meanings: in the key loop it silences, in the restart dialog it answers yes. The first
// run presses it in both places and stays silent in the new battle; the second presses it only in
// the dialog, so its move still sounds for 7 units.
TEST(SoundSwitch, SilenceSurvivesARestartButSInTheDialogDoesNotSilence) {
  GameRun silenced(kRegister + "key s\nkey r\nkey s\n" + kRegister + "key .\n");
  EXPECT_TRUE(silenced.run());
  ASSERT_FALSE(silenced.tones().empty());
  EXPECT_EQ(silenced.tones().back().units, 0);

  GameRun loud(kRegister + "key r\nkey s\n" + kRegister + "key .\n");
  EXPECT_TRUE(loud.run());
  EXPECT_EQ(loud.game.battle.soundFactor, 1);
  ASSERT_FALSE(loud.tones().empty());
  EXPECT_EQ(loud.tones().back().units, 7);
}

TEST(RestartDialog, DeclinedLeavesTheScreenAsItWasAndTheTurnGoesOn) {
  GameRun before(kRegister);
  EXPECT_TRUE(before.run());
  GameRun open(kRegister + "key r\n");
  EXPECT_TRUE(open.run());
  EXPECT_EQ(open.pixel(240, 197), colour::kLightGrey);  // the dialog's frame
  EXPECT_EQ(open.pixel(245, 245), colour::kBlue);
  GameRun declined(kRegister + "key r\nkey x\nkey n\n");
  EXPECT_TRUE(declined.run());
  EXPECT_EQ(declined.game.flow, Flow::KeyLoop);
  EXPECT_TRUE(declined.machine.screen.pixels() == before.machine.screen.pixels());

  GameRun goesOn(kRegister + "key r\nkey N\nkey .\n");
  EXPECT_TRUE(goesOn.run());
  EXPECT_EQ(goesOn.game.jet(1).x, 51);
  EXPECT_EQ(goesOn.game.battle.turn, 1);
}

// The state has to name the dialog while it is open and return to the interrupted flow's name once
// it is declined.
TEST(RestartDialog, NamesItselfInTheStateWhileItWaits) {
  GameRun open(kRegister + "key r\n");
  EXPECT_TRUE(open.run());
  EXPECT_NE(gameStateJson(open.game).find("\"flow\":\"askRestart\""), std::string::npos);
  GameRun declined(kRegister + "key r\nkey n\n");
  EXPECT_TRUE(declined.run());
  EXPECT_NE(gameStateJson(declined.game).find("\"flow\":\"keyLoop\""), std::string::npos);
}

// A battle with shots, a spent shield and the turn passed, dropped by S in the dialog:
// everything but the sound setting starts again, with the new names.
TEST(RestartDialog, YesStartsANewBattleFromTheTitle) {
  const std::string played = kRegister + "key s\nkey e\n" + kAimSoldierOneUp + "key enter\n";
  GameRun title(played + "key r\nkey s\n");
  EXPECT_TRUE(title.run());
  EXPECT_EQ(title.game.flow, Flow::Title);
  EXPECT_EQ(title.pixel(100, 215), kCyan);  // the title is drawn afresh
  EXPECT_EQ(title.pixel(100, 295), kLightBlue);

  GameRun run(played + "key r\nkey s\nwait 1200\n" +
              "key enter\ntype Caio\nkey enter\ntype Duda\nkey enter\n");
  EXPECT_TRUE(run.run());
  const Game& game = run.game;
  EXPECT_EQ(game.flow, Flow::KeyLoop);
  EXPECT_EQ(game.battle.turn, 1);
  EXPECT_EQ(game.soldiers[0].name, "Caio");
  EXPECT_EQ(game.soldiers[1].name, "Duda");
  for (const Soldier& soldier : game.soldiers) {
    EXPECT_EQ(soldier.shields, 3);
    EXPECT_EQ(soldier.totalShots, 0);
    EXPECT_EQ(soldier.sortieShots, 0);
    EXPECT_EQ(soldier.lastShotAngle, 0);
  }
  EXPECT_EQ(game.battle.heliPhase[1], HelicopterPhase::ThrowDie);
  EXPECT_EQ(game.battle.heliRoll[1], 0);
  EXPECT_EQ(game.battle.startTime, "12:00:02");
  EXPECT_EQ(game.battle.soundFactor, 0);
}

// Escape in the dialog is a third answer, which leaves the game with the same flight and the same
// last tone, 10 * 120, as Escape in the key loop.
TEST(RestartDialog, EscapeRunsTheExitSequence) {
  GameRun run(kRegister + "key r\nkey esc\n");
  EXPECT_FALSE(run.run());
  EXPECT_EQ(run.game.jet(1).x, 50 - 170);
  EXPECT_EQ(run.tones().back().frequency, 1200);
}

// The dialog can also open while the game waits between sorties. Declining must return to that
// wait and not to a key loop, and must bring back the closing message pixel by pixel.
TEST(RestartDialog, DeclinedUnderTheMessageThatClosesASortieTheWaitGoesOn) {
  GameRun before(kRegister + kEmptySoldierOnesTank);
  EXPECT_TRUE(before.run());
  ASSERT_EQ(before.game.flow, Flow::WaitForNextSortie);
  GameRun declined(kRegister + kEmptySoldierOnesTank + "key R\nkey n\n");
  EXPECT_TRUE(declined.run());
  EXPECT_EQ(declined.game.flow, Flow::WaitForNextSortie);
  EXPECT_TRUE(declined.machine.screen.pixels() == before.machine.screen.pixels());
}

// At noon soldier 1's level shot ends the sortie on a paratrooper.
TEST(Sortie, ShotCountersOfTheSortieStartAgainWhileTheTotalsGoOn) {
  GameRun ended(kRegister + "key s\nkey enter\n");
  EXPECT_TRUE(ended.run());
  // Makes sure that the shot did end the sortie. Otherwise the space in the second run would start
  // no new one, and the counters would have no reason to be reset.
  ASSERT_EQ(ended.game.flow, Flow::WaitForNextSortie);
  GameRun run(kRegister + "key s\nkey enter\nkey space\n");
  EXPECT_TRUE(run.run());
  ASSERT_EQ(run.game.battle.turn, 2);
  EXPECT_EQ(run.game.soldier(1).sortieShots, 0);
  EXPECT_EQ(run.game.soldier(2).sortieShots, 0);
  EXPECT_EQ(run.game.soldier(1).totalShots, 1);
}

TEST(Sortie, NextSortieStartsAfreshWithTheTurnPassed) {
  GameRun run(kRegister + kEmptySoldierOnesTank + "key space\n");
  EXPECT_TRUE(run.run());
  Game& game = run.game;
  EXPECT_EQ(game.flow, Flow::KeyLoop);
  EXPECT_EQ(game.battle.turn, 2);
  expectJetsAtTheirStarts(game);
}

TEST(Sortie, PendingEntersAndOneMoreKeyAreDroppedAtSortieStart) {
  // The space answers the wait. Of the rest, an Enter that survived would fire for soldier 2, who
  // is in turn, and the X would open the history page.
  GameRun run(kRegister + kEmptySoldierOnesTank + "burst space enter enter x\n");
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.flow, Flow::KeyLoop);
  EXPECT_EQ(run.game.soldier(2).totalShots, 0);
}

TEST(History, XShowsHistoryThenTheEndMenu) {
  GameRun run(kRegister + "key x\n");
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.flow, Flow::EndMenu);
  EXPECT_EQ(run.game.jet(1).y, 350);
  EXPECT_EQ(run.game.jet(2).y, 350);
  EXPECT_EQ(run.pixel(5, 10), colour::kDarkGrey);  // the frame of the text
  EXPECT_EQ(run.pixel(6, 404), colour::kBlue);     // the end menu's blue bar
  EXPECT_EQ(run.pixel(5, 417), colour::kBlack);
}

// Scripts after the registration, and the flow point they leave the game waiting at.
struct ScriptCase {
  const char* name;
  std::string script;
  Flow flow;
  std::optional<int> turn;  // whose turn it is then, where that matters
};

class ScriptToFlow : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptToFlow, WaitsAtItsFlowPoint) {
  const ScriptCase& c = GetParam();
  GameRun run(kRegister + c.script);
  EXPECT_TRUE(run.run());
  EXPECT_EQ(run.game.flow, c.flow);
  if (c.turn) {
    EXPECT_EQ(run.game.battle.turn, *c.turn);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ScriptToFlow,
    ::testing::Values(ScriptCase{"InsertActsAsRAndYesRestartsAtTheTitle", "key insert\nkey S\n",
                                 Flow::Title, std::nullopt},
                      ScriptCase{"HistoryAgainStaysAtTheEndMenu", "key x\nkey a\nkey h\n",
                                 Flow::EndMenu, std::nullopt},
                      ScriptCase{"RAtTheEndMenuRestartsAtTheTitle", "key x\nkey R\n", Flow::Title,
                                 std::nullopt},
                      ScriptCase{"NewBattleAfterARestartBeginsWithSoldierOne",
                                 kEmptySoldierOnesTank + "key space\nkey r\nkey s\n" + kRegister,
                                 Flow::KeyLoop, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EndMenu, EscapeFliesTheJetsOffUnderTheHistoryText) {
  GameRun run(kRegister + "key x\nkey esc\n");
  EXPECT_FALSE(run.run());
  EXPECT_EQ(run.game.jet(1).y, 350);
  EXPECT_EQ(run.game.jet(2).y, 350);
  EXPECT_EQ(run.game.jet(2).x, 580 + 170);
}

// The frame address at every key read: a flow that recursed would sink deeper with
// every turn.
struct DepthWatch {
  // The observer keeps a pointer to this object and a reference to the run, so both must stay in
  // place until run() has returned.
  explicit DepthWatch(GameRun& run) {
    run.machine.keyboard.setKeyObserver([this, &run](double, const std::string&) {
      const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
      // The stack grows downwards, so the lowest address is the deepest point. The frame measured
      // is the observer's own, which lies below whatever called for the key.
      deepest = std::min(deepest, frame);
      shallowest = std::max(shallowest, frame);
      seen.insert(run.game.flow);
      if (run.game.flow == Flow::KeyLoop) jetSizes.insert(run.game.battle.jetSize);
    });
  }
  // Needs at least one key read: with the starting values the subtraction would wrap round to 1.
  std::uintptr_t span() const { return shallowest - deepest; }

  std::uintptr_t deepest = UINTPTR_MAX, shallowest = 0;
  std::set<Flow> seen;
  std::set<float> jetSizes;  // seen in key loops
};

// Both soldiers aim straight up and miss, turn after turn, within one sortie: 400
// turns reach no deeper than 10.
TEST(FlowLoop, StackDoesNotGrowOverManyTurns) {
  // Once both jets point up they stay so for the whole sortie, and each further Enter is one miss.
  // The aiming shot adds one, hence turns + 1, which also proves that no Enter was swallowed.
  const auto spanOver = [](int turns) {
    std::string script =
        kRegister + "key s\n" + kAimSoldierOneUp + "key enter\n" + kAimSoldierTwoUp;
    for (int i = 0; i < turns; ++i) script += "key enter\n";
    GameRun run(script);
    const DepthWatch watch(run);
    EXPECT_TRUE(run.run());
    EXPECT_EQ(run.game.flow, Flow::KeyLoop);
    EXPECT_EQ(run.game.soldier(1).totalShots + run.game.soldier(2).totalShots, turns + 1);
    return watch.span();
  };
  const std::uintptr_t few = spanOver(10);
  const std::uintptr_t many = spanOver(400);
  // Each span is a difference within its own run, so the two can be compared wherever the runs
  // began on the stack.
  EXPECT_LE(many, few);
}

// The cycle fires in a key loop, goes on after a sortie and declines the restart
// dialog, hundreds of times over.
TEST(FlowLoop, StackDoesNotGrowOverManySorties) {
  const auto spanOver = [](int cycles) {
    std::string script = kRegister + "key s\n";
    // The same four keys are fed in whatever flow the game is in, so only the depth is compared
    // and no final flow is expected.
    for (int i = 0; i < cycles; ++i) script += "key enter\nkey space\nkey r\nkey n\n";
    GameRun run(script);
    const DepthWatch watch(run);
    EXPECT_TRUE(run.run());
    return watch.span();
  };
  const std::uintptr_t few = spanOver(5);
  const std::uintptr_t many = spanOver(400);
  EXPECT_LE(many, few);
}

// The same with the clock moving on between cycles, so that scenes, heights, jet sizes
// and dice change and helicopter attacks take turns too.
TEST(FlowLoop, StackDoesNotGrowThroughHelicopterAttacks) {
  std::string script = kRegister + "key s\n";
  for (int i = 0; i < 400; ++i) script += "wait 300\nkey enter\nkey space\nkey r\nkey n\n";
  GameRun run(script);
  const DepthWatch watch(run);
  EXPECT_TRUE(run.run());
  // The depth says something about attacks and sortie ends only if the script really passed
  // through them, which these checks on the flows and jet sizes make sure of.
  EXPECT_TRUE(watch.seen.count(Flow::HelicopterAttack));
  EXPECT_TRUE(watch.seen.count(Flow::WaitForNextSortie));
  EXPECT_GE(watch.jetSizes.size(), 4u);
  EXPECT_GE(*watch.jetSizes.begin(), 12);
  EXPECT_LE(*watch.jetSizes.rbegin(), 19);
  // A fixed bound, as a short run might not meet the same flows. 16384 bytes over 400 cycles is
  // just under 41 each, so a flow that kept even that much stack per cycle would go over it.
  EXPECT_LT(watch.span(), 16u * 1024u);
}

}  // namespace
}  // namespace zeva::testing
