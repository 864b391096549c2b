/*
 * Plays music strings through a Speaker on a headless back end and checks the notes and rests that
 * reach its log, in units of time. The fixture hooks the log to the speaker, and played() hands
 * out just the entries added since it was last asked, so several strings can be checked in turn.
 * Tempo, length, octave and mode stay in the speaker from one string to the next, which several
 * tests rely on. The headless clock shows whether a call waited or merely queued.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/errors.h"
#include "backends/headless/headless_backend.h"
#include "machine/speaker.h"

namespace zeva {
namespace {

constexpr const char* kFanfare = "MbT250L8O2B>EGAA+BA+AL4G<B>DL2E.L32F+.G.F+.L8EL4DL2E.";
// Sets its own octave and length but no tempo, so it takes the tempo the speaker holds: 120 in a
// new one, 250 after the fanfare.
constexpr const char* kJingle = "o3 L8 E D+ E D+ E";

struct MusicFixture : ::testing::Test {
  MusicFixture() { speaker.setObserver(&log); }

  // (frequency, units) of every note and rest since the last call, rests as frequency 0.
  std::vector<std::pair<int, int>> played() {
    std::vector<std::pair<int, int>> result;
    for (std::size_t i = seen; i < log.entries.size(); ++i) {
      result.emplace_back(log.entries[i].frequency, log.entries[i].units);
    }
    // Moves the mark past what was read; a call with nothing new then gives an empty list, so
    // callers must play something before they take element 0.
    seen = log.entries.size();
    return result;
  }

  HeadlessBackend backend;
  Speaker speaker{backend};
  SoundLog log;
  std::size_t seen = 0;
};

TEST_F(MusicFixture, JingleAtTempo120) {
  // X plays the string passed as second argument. An L8 note at tempo 120 lasts 96000 / (120 * 8)
  // = 100 units; 7/8 gives 87 and 1/8 gives 12, both cut down. Each note thus takes 99 units and
  // five of them 495.
  speaker.playMusic("MB X", kJingle);
  const std::vector<std::pair<int, int>> expected = {{659, 87}, {0, 12}, {622, 87}, {0, 12},
                                                     {659, 87}, {0, 12}, {622, 87}, {0, 12},
                                                     {659, 87}, {0, 12}};
  EXPECT_EQ(played(), expected);
  EXPECT_EQ(backend.now(), 0);  // background: all queued, nothing waited
  EXPECT_EQ(speaker.queueEnd(), 495);
  EXPECT_EQ(log.entries[2].start, 99);
}

TEST_F(MusicFixture, FanfareTimingsAndItsTempoHoldsForTheNextJingle) {
  speaker.playMusic(kFanfare);
  const auto fanfare = played();
  ASSERT_EQ(fanfare.size(), 36u);  // 18 notes, each with its silence
  // 96000 / (250 * 8) = 48 units, of which 42 sound and 6 are silent.
  EXPECT_EQ(fanfare[0], std::make_pair(494, 42));
  EXPECT_EQ(fanfare[1], std::make_pair(0, 6));
  EXPECT_EQ(fanfare[2], std::make_pair(659, 42));  // after ">": octave 3 E
  // L2E. lasts 288 units, L32F+. 18: 7/8 sounding and 1/8 silent.
  EXPECT_EQ(fanfare[22], std::make_pair(659, 252));
  EXPECT_EQ(fanfare[23], std::make_pair(0, 36));
  EXPECT_EQ(fanfare[24], std::make_pair(740, 15));
  EXPECT_EQ(fanfare[25], std::make_pair(0, 2));
  EXPECT_EQ(speaker.mode(), SoundMode::Background);
  EXPECT_EQ(backend.now(), 0);  // the longest tune fits the queue

  speaker.playMusic("MB X", kJingle);
  EXPECT_EQ(played()[0], std::make_pair(659, 42));  // tempo 250 persists
  EXPECT_EQ(speaker.music().tempo, 250);
}

TEST_F(MusicFixture, OctaveTwoAndThreeFrequencies) {
  const struct {
    const char* note;
    int hertz;
  } cases[] = {{"O2C", 262},  {"O2E", 330}, {"O2G", 392},  {"O2A", 440},  {"O2A+", 466},
               {"O2B", 494},  {"O3C", 523}, {"O3D", 587},  {"O3D#", 622}, {"O3E", 659},
               {"O3F+", 740}, {"O3G", 784}, {"O3A", 880},  {"O3B-", 932}, {"O3B", 988},
               {"O6B", 7902}, {"O0C", 65},  {"O3G+", 831}, {"O3A-", 831}, {"N1", 65},
               {"N84", 7902}, {"N37", 523}};
  // Each string holds one note, so its pitch is the first entry since the last call. N counts
  // semitones from 1 at O0C, twelve to an octave: O3C is 1 + 3 * 12 = 37 and O6B is 84.
  for (const auto& c : cases) {
    speaker.playMusic(c.note);
    EXPECT_EQ(played()[0].first, c.hertz) << c.note;
  }
}

// The cases run in order on one speaker and build on each other: the first sets tempo 120, octave
// 2 and length 4 for those after it. A8 changes the length of its own note only, so the next A
// lasts 200 units again. MS sounds 3/4 of a note, ML all of it, and a silence of zero units is not
// queued.
TEST_F(MusicFixture, DotsArticulationsPausesAndRests) {
  const struct {
    const char* music;
    std::vector<std::pair<int, int>> expected;
  } cases[] = {
      {"T120 O2 L4 A", {{440, 175}, {0, 25}}},
      {"A..", {{440, 306}, {0, 43}}},  // 200 + 100 + 50
      {"A8", {{440, 87}, {0, 12}}},
      {"MS A", {{440, 150}, {0, 50}}},
      {"ML A", {{440, 200}}},
      {"MN P4 P8.", {{0, 200}, {0, 150}}},
      {"N0", {{0, 200}}},
      {"T255 L64 C", {{262, 4}}},  // 96000 / 16320 = 5 units: 4 sounding, no silence
  };
  for (const auto& c : cases) {
    speaker.playMusic(c.music);
    EXPECT_EQ(played(), c.expected) << c.music;
  }
}

TEST_F(MusicFixture, OctaveStepsStopAtTheEnds) {
  speaker.playMusic("O6>");
  EXPECT_EQ(speaker.music().octave, 6);
  speaker.playMusic("O0<");
  EXPECT_EQ(speaker.music().octave, 0);
  // Starts from octave 0: the step down stays there, then two steps up reach 2.
  speaker.playMusic("<>>");
  EXPECT_EQ(speaker.music().octave, 2);
}

TEST_F(MusicFixture, LengthAndOctavePersistIntoTheNextCall) {
  speaker.playMusic("L16 O5");
  speaker.playMusic("C");
  // 96000 / (120 * 16) = 50 units, split into 43 and 6.
  EXPECT_EQ(played(), (std::vector<std::pair<int, int>>{{2093, 43}, {0, 6}}));
}

TEST_F(MusicFixture, BackgroundStaysUntilForeground) {
  speaker.playMusic("MB");
  speaker.playMusic("C");
  speaker.tone(440, 1);
  EXPECT_EQ(speaker.mode(), SoundMode::Background);
  EXPECT_EQ(backend.now(), 0);
  EXPECT_EQ(log.entries.front().mode, SoundMode::Background);
  speaker.playMusic("MF C C");
  // Foreground notes wait for everything before them.
  EXPECT_EQ(backend.now(), 222 + 200 + 175);  // the last silence has just begun
  EXPECT_EQ(log.entries.back().kind, SoundLog::Kind::Rest);
  EXPECT_EQ(log.entries.back().mode, SoundMode::Foreground);
}

TEST_F(MusicFixture, AToneDuringABackgroundTuneIsQueuedBehindIt) {
  speaker.playMusic("MB X", kJingle);
  backend.advance(100);
  // The mode is still background, so the tone takes its place at 495 and the clock stays at 100.
  speaker.tone(1000, 1);
  EXPECT_EQ(log.entries.back().start, 495);
  EXPECT_EQ(backend.now(), 100);
}

TEST_F(MusicFixture, ForegroundToneAfterATuneWaitsForTheTune) {
  speaker.playMusic("MB X", kJingle);
  speaker.playMusic("MF");
  speaker.tone(1000, 1);
  // The tone waits for its own start, not for its end.
  EXPECT_EQ(backend.now(), 495);
  EXPECT_EQ(log.entries.back().start, 495);
}

TEST_F(MusicFixture, MalformedStringsAreIllegal) {
  // Covers unknown letters, missing or out-of-range numbers, and sharps or flats that have no
  // black key, such as B+ and F-.
  for (const char* music : {"H",  "O7", "O",  "L0", "L65", "L",  "T31", "T256", "X",  "B+",
                            "C-", "E#", "F-", "C0", "C65", "MZ", "M",   "N85",  "P0", "!"}) {
    EXPECT_THROW(speaker.playMusic(music), IllegalFunctionCall) << music;
  }
  EXPECT_THROW(speaker.playMusic("MB X", "X"), IllegalFunctionCall);  // no reference in X
}

TEST_F(MusicFixture, LowerCaseAndBlanksAreAccepted) {
  speaker.playMusic("t 200 l 8 o 3 c # .");
  EXPECT_EQ(speaker.music().tempo, 200);
  EXPECT_EQ(played()[0], std::make_pair(554, 78));  // 60 + 30 units, 7/8 of 90
}

}  // namespace
}  // namespace zeva
