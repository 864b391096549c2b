#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "combat/helicopter.h"
#include "combat/jet.h"
#include "combat/panel.h"
#include "combat/shot.h"
#include "machine/keyboard.h"
#include "pilot/aim.h"
#include "pilot/search.h"
#include "scenes/scene.h"
#include "scenes/scene_count.h"
#include "state/state_json.h"
#include "tests/pilot/pilot_run.h"

namespace zeva::testing {
namespace {

const std::string kEnter(1, keys::kEnter);
const std::string kEscape(1, keys::kEscape);

PilotSettings flying(SoldierNumber soldier, int level = 3) {
  return {.soldier = soldier, .name = "COMPUTADOR", .level = level, .seed = 7};
}

bool isPilotsTime(const KeyRead& read, SoldierNumber pilot) {
  constexpr int kSecondNameRow = 19;  // where soldier 2's name is typed
  switch (read.flow) {
    case Flow::KeyLoop:
    case Flow::HelicopterAttack:
    case Flow::WaitBattleEnd:  // the winner keeps the turn
      return read.turn == pilot;
    case Flow::WaitForNextSortie:  // the turn has passed on from the one who ended it
      return read.turn == pilot.other();
    case Flow::Title:
      return pilot == kSoldier2 && read.cursorRow == kSecondNameRow;
    default:
      return false;
  }
}

// Every place the jet reaches with `moves` flight steps, nearest first, and every angle
// whose straight or bounced line passes near the enemy: the first pose that hits.
std::optional<Pose> scanForAHit(const Game& game, SoldierNumber shooter, int moves) {
  const Jet& jet = game.jet(shooter);
  const Jet& enemy = game.jet(shooter.other());
  const FlightLimits& limits = flightLimitsOf(shooter);
  const float reach = 2 * game.battle.jetSize;
  const auto hitsFrom = [&](float x, float y) -> std::optional<Pose> {
    // The enemy and its mirror images about the top and the bottom of the band.
    for (const float ty : {enemy.y, 41 - enemy.y, 700 - enemy.y}) {
      const float dx = enemy.x - x, dy = ty - y;
      const float centre = std::atan2(dy, dx) * 180 / std::numbers::pi_v<float>;
      const float half =
          std::asin(std::min(1.0f, reach / std::hypot(dx, dy))) * 180 / std::numbers::pi_v<float> +
          1;
      for (float angle = std::floor(2 * (centre - half)) / 2; angle <= centre + half;
           angle += 0.5f) {
        const float a = angle < limits.minAngle ? angle + 360 : angle;
        if (a < limits.minAngle || a > limits.maxAngle) continue;
        if (forecastShot(game, shooter, {x, y, a}).meets == Meets::Enemy) {
          return Pose{x, y, a};
        }
      }
    }
    return std::nullopt;
  };
  for (int m = 0; m <= moves; ++m) {
    for (int dx = -m; dx <= m; ++dx) {
      const int rest = m - std::abs(dx);
      for (const int dy : {rest, -rest}) {
        const float x = jet.x + static_cast<float>(dx), y = jet.y + static_cast<float>(dy);
        if (x >= limits.minX && x <= limits.maxX && y >= kCeilingY && y <= game.battle.floorY) {
          if (auto pose = hitsFrom(x, y)) return pose;
        }
        if (rest == 0) break;
      }
    }
  }
  return std::nullopt;
}

// At the pilot's first turn, sets its fuel and looks for a hitting plan within it; then
// notes where the jet stands at each read of the turn.
class FirstTurn : public Stage {
 public:
  FirstTurn(Backend& inner, float fuel) : Stage(inner), fuel_(fuel) {}
  void watch(Game& game) { game_ = &game; }

  void pollKeys(KeyBuffer& keys, PollState state) override {
    if (game_->flow == Flow::KeyLoop && game_->battle.turn == kSoldier1) {
      Jet& jet = game_->jet(kSoldier1);
      if (!looked) {
        looked = true;
        jet.fuel = fuel_;
        lineFromTheStart = scanForAHit(*game_, kSoldier1, 0).has_value();
        lineInReach = scanForAHit(*game_, kSoldier1, static_cast<int>(fuel_) - kReserve);
        start = jet;
      }
      last = jet;
    }
    inner().pollKeys(keys, state);
  }

  static constexpr int kReserve = 10;  // the fuel the pilot keeps
  bool looked = false;
  bool lineFromTheStart = false;
  std::optional<Pose> lineInReach;
  Jet start, last;

 private:
  Game* game_ = nullptr;
  float fuel_;
};

TEST(Pilot, LevelThreeHitsWithItsFirstShotWhereverItsFuelReachesALine) {
  int fromTheStart = 0, afterMoving = 0, none = 0;
  for (int scene = 1; scene <= kSceneCount; ++scene) {
    for (const double clock : {12 * 3600.0, 15 * 3600.0 + 1234, 8 * 3600.0 + 37}) {
      SCOPED_TRACE("scene " + std::to_string(scene) + " clock " + std::to_string(clock));
      // A person registers soldier 2; the computer flies soldier 1, who shoots first,
      // with fuel for 60 moves.
      HeadlessBackend headless(scriptOf("key enter\ntype BIA\nkey enter\n"));
      PilotBackend pilots(headless, 0);
      pilots.addPilot(flying(kSoldier1));
      FirstTurn first(pilots, 70);
      Machine machine(first, clock);
      Game game(machine);
      game.forcedScene = scene;
      pilots.attach(game);
      first.watch(game);
      EXPECT_TRUE(runUntilEnd(game));
      ASSERT_TRUE(first.looked);
      const Soldier& pilot = game.soldier(kSoldier1);
      if (first.lineFromTheStart) {
        ++fromTheStart;
        EXPECT_EQ(pilot.firstShotHits, 1);
      } else if (first.lineInReach) {
        ++afterMoving;
        EXPECT_EQ(pilot.firstShotHits, 1);
        EXPECT_TRUE(first.last.x != first.start.x || first.last.y != first.start.y);
      } else {
        ++none;
        // No hit, and no paratrooper hit either: the sortie goes on.
        EXPECT_EQ(pilot.firstShotHits, 0);
        EXPECT_NE(game.flow, Flow::WaitForNextSortie);
      }
    }
  }
  // The table holds every kind of case.
  EXPECT_GE(fromTheStart, 3);
  EXPECT_GE(afterMoving, 1);
  EXPECT_GE(none, 1);
}

TEST(Pilot, DigsWhereTheLeastSceneryStandsInItsReach) {
  constexpr int kMoves = 60;
  int digs = 0, thinnerFarther = 0;
  for (int scene = 1; scene <= kSceneCount; ++scene) {
    for (const double clock : {12 * 3600.0, 15 * 3600.0 + 1234, 8 * 3600.0 + 37}) {
      SCOPED_TRACE("scene " + std::to_string(scene) + " clock " + std::to_string(clock));
      PilotRun run("key enter\ntype BIA\nkey enter\n", {flying(kSoldier1)}, clock);
      run.game.forcedScene = scene;
      std::optional<Plan> inReach, fromHere;
      run.onRead = [&](const KeyRead& read) {
        if (inReach || read.flow != Flow::KeyLoop || read.turn != kSoldier1) return;
        CourseCache cache;
        const SearchLimits limits{.moves = kMoves,
                                  .finestStride = 1,
                                  .angles = AngleWindow::Whole,
                                  .stepBudget = 800'000};
        inReach = findPlan(run.game, kSoldier1, limits, cache, WithoutHit::Dig);
        fromHere = planFromHere(run.game, kSoldier1, cache, WithoutHit::Dig);
      };
      EXPECT_TRUE(run.run());
      ASSERT_TRUE(inReach);
      // A line, or no way through the scenery: nothing to dig.
      if (inReach->hits() || fromHere->blocking == std::numeric_limits<int>::max()) continue;
      ++digs;
      EXPECT_EQ(inReach->forecast.meets, Meets::Scenery);
      EXPECT_LE(inReach->blocking, fromHere->blocking);
      EXPECT_LE(inReach->moves, kMoves);
      if (inReach->blocking < fromHere->blocking) {
        ++thinnerFarther;
        EXPECT_GT(inReach->moves, 0);
      }
    }
  }
  EXPECT_GE(digs, 3);
  EXPECT_GE(thinnerFarther, 1);
}

TEST(Pilot, PressesNothingInTheOtherSoldiersTime) {
  std::string script = "key enter\ntype ANA\nkey enter\n";
  std::vector<std::string> scriptKeys = {kEnter, "A", "N", "A", kEnter};
  for (int turn = 0; turn < 12; ++turn) {
    script += "key up\nkey enter\nkey space\n";
    scriptKeys.insert(scriptKeys.end(), {keys::extended(keys::kUp), kEnter, " "});
  }
  PilotRun run(script, {flying(kSoldier2, 2)}, 10 * 3600.0);
  // The script runs out when soldier 1 is asked again: a wait the pilot answers is none.
  EXPECT_TRUE(run.run());

  std::vector<std::string> personsReads;
  int pilotsShots = 0;
  for (const KeyRead& read : run.reads) {
    if (!isPilotsTime(read, kSoldier2)) {
      personsReads.push_back(read.key);
    } else if (read.key == kEnter && read.flow == Flow::KeyLoop) {
      ++pilotsShots;
    }
  }
  // Every key read in soldier 1's time is the script's next key: the pilot added none.
  EXPECT_EQ(personsReads, scriptKeys);
  EXPECT_GE(pilotsShots, 5);
  EXPECT_EQ(run.game.soldier(kSoldier2).name, "COMPUTADOR");
}

TEST(Pilot, TwoComputersFightABattleToTheReportAndBeginAnother) {
  PilotRun run("", {flying(kSoldier1, 2), flying(kSoldier2, 2)}, 9 * 3600.0);
  std::vector<float> ranksAtTheEnd;
  bool restarted = false;
  run.onRead = [&](const KeyRead& read) {
    if (read.flow == Flow::EndMenu) {
      EXPECT_EQ(read.key, "R");
      for (const Soldier& soldier : run.game.soldiers) ranksAtTheEnd.push_back(soldier.rank);
    }
    if (read.flow == Flow::Title && !ranksAtTheEnd.empty()) {
      restarted = read.key == kEnter;
      throw ProgramEnd(0);
    }
  };
  EXPECT_TRUE(run.run());
  ASSERT_EQ(ranksAtTheEnd.size(), 2u);
  EXPECT_NE(ranksAtTheEnd[0] > 10, ranksAtTheEnd[1] > 10);  // one winner
  EXPECT_TRUE(restarted);
}

// Presses keys at given reads of the keyboard, counted from 1, and ends the run after.
class ReplayBackend : public HeadlessBackend {
 public:
  explicit ReplayBackend(std::map<int, std::string> keysAtPoll, int lastPoll)
      : keysAtPoll_(std::move(keysAtPoll)), lastPoll_(lastPoll) {}
  void pollKeys(KeyBuffer& keys, PollState) override {
    if (++polls_ > lastPoll_) throw ProgramEnd(0);
    if (auto key = keysAtPoll_.find(polls_); key != keysAtPoll_.end()) keys.press(key->second);
  }

 private:
  std::map<int, std::string> keysAtPoll_;
  int lastPoll_;
  int polls_ = 0;
};

// Counts the reads of the keyboard on their way to the pilots.
class PollCounter : public Stage {
 public:
  PollCounter(Backend& inner, int lastPoll) : Stage(inner), lastPoll_(lastPoll) {}
  void pollKeys(KeyBuffer& keys, PollState state) override {
    if (++polls > lastPoll_) throw ProgramEnd(0);
    inner().pollKeys(keys, state);
  }
  int polls = 0;

 private:
  int lastPoll_;
};

TEST(Pilot, TheGameGoesAsTheSameKeysWouldMakeItGoWithoutThePilot) {
  constexpr int kPolls = 15000;
  constexpr double kClock = 14 * 3600.0;
  // The demo, its keys noted with the read that took them: the pilots press only into an
  // empty buffer, so each key is read at the poll that pressed it.
  HeadlessBackend headless;
  PilotBackend pilots(headless, 0);
  pilots.addPilot(flying(kSoldier1, 1));
  pilots.addPilot(flying(kSoldier2, 3));
  PollCounter counter(pilots, kPolls);
  Machine machine(counter, kClock);
  Game game(machine);
  pilots.attach(game);
  SoundLog sounds;
  machine.speaker.setObserver(&sounds);
  std::map<int, std::string> keysAtPoll;
  machine.keyboard.setKeyObserver(
      [&](double, const std::string& key) { keysAtPoll[counter.polls] = key; });
  EXPECT_THROW(runGame(game), ProgramEnd);
  ASSERT_GT(keysAtPoll.size(), 150u);

  ReplayBackend replay(keysAtPoll, kPolls);
  Machine replayed(replay, kClock);
  Game again(replayed);
  SoundLog replayedSounds;
  replayed.speaker.setObserver(&replayedSounds);
  EXPECT_THROW(runGame(again), ProgramEnd);

  EXPECT_EQ(gameStateJson(again), gameStateJson(game));
  EXPECT_TRUE(replayed.screen.pixels() == machine.screen.pixels());
  // The random source stands at the same place of its sequence.
  for (int draw = 0; draw < 4; ++draw) {
    EXPECT_EQ(replayed.random.randomUnit(), machine.random.randomUnit());
  }
  ASSERT_EQ(replayedSounds.entries.size(), sounds.entries.size());
  for (std::size_t i = 0; i < sounds.entries.size(); ++i) {
    ASSERT_EQ(replayedSounds.entries[i].start, sounds.entries[i].start) << i;
    ASSERT_EQ(replayedSounds.entries[i].frequency, sounds.entries[i].frequency) << i;
  }
}

TEST(Pilot, ADemoTakesNoKeyButEscFromThePerson) {
  PilotRun run("after 10000\nkey x\nafter 10000\nkey h\nafter 10000\nkey esc\n",
               {flying(kSoldier1), flying(kSoldier2)});
  EXPECT_FALSE(run.run());  // the exit sequence ended the program
  EXPECT_EQ(run.game.flow, Flow::End);
  for (const KeyRead& read : run.reads) {
    EXPECT_NE(read.key, "x");
    EXPECT_NE(read.key, "h");
    EXPECT_NE(read.flow, Flow::History);
  }
  EXPECT_EQ(run.reads.back().key, kEscape);
}

// Time runs on a little at every read of the keyboard, as it does in the window, up to
// a last read.
class TickingBackend : public Backend {
 public:
  explicit TickingBackend(double lastRead) : lastRead_(lastRead) {}
  double now() override { return now_; }
  void waitUntil(double units) override { now_ = std::max(now_, units); }
  void pollKeys(KeyBuffer&, PollState) override {
    now_ += 1;
    if (++reads_ > lastRead_) throw ProgramEnd(0);
  }
  void queueSound(double, int, int) override {}
  void stopSound() override {}

 private:
  double now_ = 0;
  double reads_ = 0;
  double lastRead_;
};

TEST(Pilot, TypesAtAPersonsPaceWhileTheSoundIsOn) {
  constexpr double kInterval = 500;
  TickingBackend ticking(200000);
  PilotBackend pilots(ticking, kInterval);
  pilots.addPilot(flying(kSoldier1, 2));
  pilots.addPilot(flying(kSoldier2, 2));
  Machine machine(pilots, 12 * 3600.0);
  Game game(machine);
  pilots.attach(game);
  std::vector<double> turnKeyTimes;
  machine.keyboard.setKeyObserver([&](double time, const std::string&) {
    if (game.flow == Flow::KeyLoop) turnKeyTimes.push_back(time);
  });
  EXPECT_THROW(runGame(game), ProgramEnd);
  ASSERT_GT(turnKeyTimes.size(), 50u);
  for (std::size_t i = 1; i < turnKeyTimes.size(); ++i) {
    EXPECT_GE(turnKeyTimes[i] - turnKeyTimes[i - 1], kInterval) << i;
  }
}

// Sleeps at every idle read until the stages above it have work, as the window does,
// after the person's keys, one at each read. With nothing due nobody would ever wake it:
// the run ends there.
class SleepsUntilDue : public Backend {
 public:
  explicit SleepsUntilDue(std::vector<std::string> personKeys) : person_(std::move(personKeys)) {}
  double now() override { return now_; }
  void waitUntil(double units) override { now_ = std::max(now_, units); }
  void pollKeys(KeyBuffer& keys, PollState state) override {
    if (next_ < person_.size()) {
      keys.press(person_[next_++]);
      return;
    }
    now_ += 1;  // a read takes a little time, as in the window
    if (!state.idle) return;
    const auto due = stagesWorkAt();
    if (!due) throw ProgramEnd(0);
    // At least a unit on, however close the work: a late wake-up, as a real one is.
    const double seconds = std::chrono::duration<double>(*due - WakeClock::now()).count();
    if (seconds > 0) now_ += std::max(seconds * kUnitsPerSecond, 1.0);
  }
  void queueSound(double, int, int) override {}
  void stopSound() override {}

 private:
  std::vector<std::string> person_;
  std::size_t next_ = 0;
  double now_ = 0;
};

TEST(Pilot, ABackEndThatSleepsUntilTheStagesHaveWorkStillHearsTheComputerType) {
  SleepsUntilDue sleeper({"\r", "A", "N", "A", "\r"});
  PilotBackend pilots(sleeper, kUnitsPerSecond / 12);
  pilots.addPilot(flying(kSoldier2));
  Machine machine(pilots, 12 * 3600.0);
  Game game(machine);
  pilots.attach(game);
  std::string typed;
  machine.keyboard.setKeyObserver([&](double, const std::string& key) { typed += key; });
  EXPECT_THROW(runGame(game), ProgramEnd);
  // The computer's name was typed to its end; the person's turn then waits for him.
  EXPECT_EQ(typed, "\rANA\rCOMPUTADOR\r");
  EXPECT_EQ(game.flow, Flow::KeyLoop);
}

// A soldier 1 helicopter attack over an empty field, with soldier 2's jet below.
struct AttackField {
  explicit AttackField(bool paratroopersInTheWay) : run("", {flying(kSoldier1)}) {
    Game& game = run.game;
    run.machine.screen.openScreen();
    resetBattle(game, "UM", "DOIS");
    resetSortie(game);
    game.battle.soundFactor = 0;
    game.jet(kSoldier2).y = 250;
    drawJet(game.screen, game.jet(kSoldier1), game.battle.jetSize);
    drawJet(game.screen, game.jet(kSoldier2), game.battle.jetSize);
    if (paratroopersInTheWay) {
      // Over every diagonal fall that ends on the jet.
      run.machine.screen.drawLine(300, 150, 560, 170, role::kParatrooper, LineKind::FilledBox);
    }
    game.flow = Flow::HelicopterAttack;
  }
  PilotRun run;
};

TEST(Pilot, DropsTheBombWhereItsFallMeetsTheEnemy) {
  AttackField field(false);
  const Outcome next = attackWithHelicopter(field.run.game, kSoldier1);
  EXPECT_EQ(next, Outcome::Hit);
  EXPECT_EQ(field.run.game.soldier(kSoldier1).rank, 3);  // a bomb as the first shot
}

TEST(Pilot, KeepsTheBombOverAParatrooper) {
  AttackField field(true);
  const Outcome next = attackWithHelicopter(field.run.game, kSoldier1);
  EXPECT_EQ(next, Outcome::TurnPassed);  // the helicopter passed by
  EXPECT_EQ(field.run.game.soldier(kSoldier1).sortieShots, 0);
  EXPECT_FALSE(field.run.game.helicopter.released);
}

TEST(Pilot, ForecastsWhatTheShotDoes) {
  // Over the hurricane, soldier 2's shots meet what the forecast said: every half degree
  // from 140 to 190, where the straight and bounced lines to the enemy lie, and every
  // fifth degree elsewhere.
  std::vector<float> angles;
  for (float angle = 90; angle <= 270; angle += 5) angles.push_back(angle);
  for (float angle = 140; angle <= 190; angle += 0.5f) angles.push_back(angle);
  std::map<Meets, int> forecasts;
  for (const float angle : angles) {
    PilotRun run("", {});
    Game& game = run.game;
    run.machine.screen.openScreen();
    resetBattle(game, "UM", "DOIS");
    resetSortie(game);
    game.battle.soundFactor = 0;
    game.battle.turn = kSoldier2;
    game.soldier(kSoldier2).rank = 5;
    run.machine.random.seedRandom(5);
    const auto layout = drawScene(run.machine, 8);
    game.jet(kSoldier1).y = layout->jet1Y;
    game.jet(kSoldier2).y = layout->jet2Y;
    game.jet(kSoldier2).angle = angle;
    drawJet(game.screen, game.jet(kSoldier1), game.battle.jetSize);
    drawJet(game.screen, game.jet(kSoldier2), game.battle.jetSize);
    drawPanel(game.screen, game.battle, game.soldiers, game.jets,
              kSoldier2);  // as the wipe of a trail draws it
    const Jet& jet = game.jet(kSoldier2);
    const Meets forecast = forecastShot(game, kSoldier2, {jet.x, jet.y, angle}).meets;
    ++forecasts[forecast];
    const auto screenBefore = run.machine.screen.pixels();
    const Outcome next = fireShot(game, kSoldier2);
    const float rank = game.soldier(kSoldier2).rank;
    switch (forecast) {
      case Meets::Enemy:
        EXPECT_EQ(rank, 7) << angle;
        break;
      case Meets::Paratrooper:
        EXPECT_EQ(rank, 4) << angle;
        break;
      case Meets::Scenery:
      case Meets::Nothing: {
        EXPECT_EQ(next, Outcome::TurnPassed) << angle;
        // Only a crater leaves red behind.
        const auto& after = run.machine.screen.pixels();
        const bool crater = std::count(after.begin(), after.end(), colour::kRed) >
                            std::count(screenBefore.begin(), screenBefore.end(), colour::kRed);
        EXPECT_EQ(crater, forecast == Meets::Scenery) << angle;
        break;
      }
    }
  }
  EXPECT_EQ(forecasts.size(), 4u);  // every outcome is among them
}

}  // namespace
}  // namespace zeva::testing
