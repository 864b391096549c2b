#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/game_run.h"

namespace zeva::testing {
namespace {

// Both soldiers turn their noses straight up and fire: such a shot leaves the screen
// at its first step and always misses, so soldier 1's second turn comes next.
const std::string kToSoldierOnesSecondTurn =
    kRegister + "key k 180\nkey enter\nkey m 180\nkey enter\n";

// A start time at which soldier 1's first roll is 1 (mode 1): his second turn is then
// his helicopter attack.
double clockWithAnAttackDue() {
  for (int second = 0; second < 300; ++second) {
    GameRun run(kRegister, 12 * 3600 + second);
    run.run();
    if (run.game.battle.heliRoll[0] == 1 && run.game.battle.heliMode[0] == HelicopterMode::Steady) {
      return 12 * 3600 + second;
    }
  }
  ADD_FAILURE() << "no start time gives soldier 1 an attack";
  return 12 * 3600;
}

struct Attack {
  bool programGoesOn;
  bool bombFell;
};

// The space bar ends the announcement, then `keys` aim at the flight; harmless keys
// feed every wait after that until the attack is over.
Attack runAttack(double clock, const std::string& keys) {
  GameRun run(kToSoldierOnesSecondTurn + "key space\n" + keys + "key z 800\n", clock);
  Attack attack{run.run(), false};
  // The attack's 40 Hz tones come first; the bomb sounds 900 - 2 y Hz from y 25 on.
  const std::vector<SoundLog::Entry> tones = run.tones();
  const auto byFrequency = [](int hertz) {
    return [hertz](const SoundLog::Entry& tone) { return tone.frequency == hertz; };
  };
  const auto attackStart = std::find_if(tones.begin(), tones.end(), byFrequency(40));
  attack.bombFell = std::any_of(attackStart, tones.end(), byFrequency(900 - 2 * 25));
  return attack;
}

TEST(HelicopterRun, EachPollOfAFlightStepTakesItsOwnKey) {
  const double clock = clockWithAnAttackDue();
  struct Case {
    const char* what;
    const char* keys;
    bool programGoesOn, bombFell;
  };
  // A step while the helicopter is placed: Esc poll, 50 Hz and 40 Hz tone of one unit
  // each, release poll; once the bomb falls, its own Esc poll and a tone of two units.
  const Case cases[] = {
      {"a key at once is taken by the emptying read", "after 0\nkey space\n", true, false},
      {"a key at the next wait is taken by the Esc poll", "key space\n", true, false},
      {"one unit on, the release poll drops the bomb", "after 1\nkey space\n", true, true},
      {"Esc at the Esc poll of the next step leaves", "after 1\nkey space\nafter 1\nkey esc\n",
       false, true},
      {"Esc taken by a release poll is ignored", "after 1\nkey space\nafter 2\nkey esc\n", true,
       true},
      {"Esc at the Esc poll a step later leaves", "after 1\nkey space\nafter 5\nkey esc\n", false,
       true},
  };
  for (const Case& c : cases) {
    const Attack attack = runAttack(clock, c.keys);
    EXPECT_EQ(attack.programGoesOn, c.programGoesOn) << c.what;
    EXPECT_EQ(attack.bombFell, c.bombFell) << c.what;
  }
}

}  // namespace
}  // namespace zeva::testing
