// The recording as a network game streams it: small while the game waits, and replayed
// to the same game.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "backends/replay/recording_backend.h"
#include "backends/replay/recording_format.h"
#include "backends/replay/replay_backend.h"
#include "game/flow.h"
#include "game/game.h"
#include "machine/errors.h"
#include "machine/machine.h"
#include "scenes/scene_count.h"

namespace zeva {
namespace {

constexpr double kSecond = kUnitsPerSecond;
// At this start soldier 1's first roll gives him a helicopter at his second turn.
constexpr double kAttackAtSecondTurn = 12 * 3600 + 2;

// A person at the keyboard on the real clock: each key comes at its time. A read with
// nothing sounding sleeps until the next key; a loop that sounds between its reads
// goes on reading. Every `lateEvery`th wait overshoots its deadline, as a busy machine's
// does.
class PersonAtTheKeys : public Backend {
 public:
  struct Press {
    double afterUnits;  // since the key before
    std::string key;
  };
  PersonAtTheKeys(std::vector<Press> presses, int lateEvery)
      : presses_(std::move(presses)), lateEvery_(lateEvery) {}

  double now() override { return now_; }
  void waitUntil(double units) override {
    now_ = std::max(now_, units);
    if (lateEvery_ > 0 && ++waits_ % lateEvery_ == 0) now_ += 0.37;
  }
  void pollKeys(KeyBuffer& keys, PollState state) override {
    if (next_ == presses_.size() || now_ > 600 * kSecond) throw ProgramEnd(0);
    const double due = pressedAt_ + presses_[next_].afterUnits;
    if (state.idle) now_ = std::max(now_, due);
    if (now_ < due) return;
    keys.press(presses_[next_++].key);
    pressedAt_ = now_;
  }
  void queueSound(double, int, int) override {}
  void stopSound() override {}

 private:
  std::vector<Press> presses_;
  int lateEvery_;
  std::size_t next_ = 0;
  double pressedAt_ = 0;
  double now_ = 0;
  int waits_ = 0;
};

std::vector<PersonAtTheKeys::Press> typed(const std::string& keys, double afterFirst = 0) {
  std::vector<PersonAtTheKeys::Press> presses;
  for (const char key : keys) presses.push_back({presses.empty() ? afterFirst : 0, {key}});
  return presses;
}

// Both shots go straight up; then soldier 1's helicopter is announced and nobody answers
// for a minute; the space bar sends it, and Esc leaves half a minute later.
std::vector<PersonAtTheKeys::Press> unansweredAnnouncement() {
  std::vector<PersonAtTheKeys::Press> presses = typed("\rANA\rBIA\r");
  const auto add = [&](const std::vector<PersonAtTheKeys::Press>& more) {
    presses.insert(presses.end(), more.begin(), more.end());
  };
  add(typed(std::string(180, 'k') + "\r"));
  add(typed(std::string(180, 'm') + "\r", 5 * kSecond));
  add({{65 * kSecond, " "}, {30 * kSecond, std::string(1, keys::kEscape)}});
  return presses;
}

struct Played {
  std::vector<std::string> lines;
  std::vector<SoundLog::Entry> tones;
};

Played play(Backend& backend) {
  Played played;
  Machine machine(backend, kAttackAtSecondTurn);
  SoundLog sounds;
  machine.speaker.setObserver(&sounds);
  Game game(machine);
  try {
    runGame(game);
  } catch (const ProgramEnd&) {
  }
  played.tones = sounds.entries;
  return played;
}

Played record(int lateEvery) {
  PersonAtTheKeys person(unansweredAnnouncement(), lateEvery);
  std::vector<std::string> lines;
  RecordingHeader header;
  header.startSecondsOfDay = kAttackAtSecondTurn;
  RecordingBackend recorder(person, "", header,
                            [&](const std::string& line) { lines.push_back(line); });
  Played played = play(recorder);
  played.lines = std::move(lines);
  return played;
}

std::optional<double> firstToneOf(const Played& played, int hertz) {
  for (const SoundLog::Entry& entry : played.tones) {
    if (entry.frequency == hertz) return entry.start;
  }
  return std::nullopt;
}

// The bytes of the lines whose readings lie in [from, to), over the seconds between.
double bytesPerSecond(const Played& played, double from, double to) {
  std::int64_t clock = 0;
  std::size_t bytes = 0;
  for (const std::string& line : played.lines) {
    if (!line.starts_with("t ") && !line.starts_with("k ")) continue;
    clock += std::stoll(line.substr(line.find(' ', 2) + 1));
    const double units = static_cast<double>(clock) / kRecordedTicksPerUnit;
    if (units >= from && units < to) bytes += line.size() + 1;
  }
  return static_cast<double>(bytes) / ((to - from) / kSecond);
}

TEST(Stream, AnUnansweredAnnouncementSendsLittle) {
  for (const int lateEvery : {0, 50}) {
    const Played played = record(lateEvery);
    const auto beat = firstToneOf(played, 50);
    ASSERT_TRUE(beat) << "no helicopter was announced";
    // A minute of the announcement, its first second left out.
    EXPECT_LE(bytesPerSecond(played, *beat + kSecond, *beat + 61 * kSecond), 200) << lateEvery;
  }
}

TEST(Stream, ReplaysToTheRecordedGame) {
  for (const int lateEvery : {0, 7}) {
    const Played recorded = record(lateEvery);
    std::string text;
    for (const std::string& line : recorded.lines) text += line + "\n";
    ReplayBackend replay(parseRecording(text, "stream", kSceneCount), "stream");
    const Played replayed = play(replay);
    ASSERT_EQ(replayed.tones.size(), recorded.tones.size()) << lateEvery;
    for (std::size_t i = 0; i < recorded.tones.size(); ++i) {
      ASSERT_EQ(replayed.tones[i].start, recorded.tones[i].start) << lateEvery << " tone " << i;
      ASSERT_EQ(replayed.tones[i].frequency, recorded.tones[i].frequency);
      ASSERT_EQ(replayed.tones[i].units, recorded.tones[i].units);
    }
  }
}

}  // namespace
}  // namespace zeva
