// The recording's words and the replay's checks at the seam.
#include <gtest/gtest.h>

#include <functional>

#include "backends/replay/recording_format.h"
#include "backends/replay/replay_backend.h"
#include "machine/backend.h"
#include "machine/errors.h"
#include "machine/keyboard.h"
#include "machine/screen.h"
#include "scenes/scene_count.h"

namespace zeva {
namespace {

// Checks both directions, since a recording is written with keyWord and read with keyOfWord. A
// space has to be escaped because spaces separate the words of a line, and the percent sign
// because it starts an escape.
TEST(RecordingFormat, KeysAreWordsAndBack) {
  const struct {
    std::string key;
    std::string word;
  } cases[] = {
      {"a", "a"},      {".", "."},   {"\r", "%0D"},
      {" ", "%20"},    {"%", "%25"}, {keys::extended(keys::kUp), "%00H"},
      {"\x87", "%87"},  // ç in code page 437
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyWord(c.key), c.word);
    EXPECT_EQ(keyOfWord(c.word), c.key) << c.word;
  }
  // Cut or non-hex escapes, two characters that are not an extended key, and a raw byte that
  // should have been escaped all give no key.
  for (const char* bad : {"%", "%0", "%G0", "ab", "%41%42", "\x7f"}) {
    EXPECT_FALSE(keyOfWord(bad)) << bad;
  }
}

Recording recordingOf(const std::string& body) {
  return parseRecording("zeva-recording 1\nclock 0\n" + body, "r.rec", kSceneCount);
}

// Gives the message of the mismatch that play runs into, or an empty string if there is none.
std::string replayError(const std::string& body, const std::function<void(ReplayBackend&)>& play) {
  ReplayBackend replay(recordingOf(body), "r.rec");
  try {
    play(replay);
  } catch (const ReplayError& error) {
    return error.what();
  }
  return "";
}

TEST(ReplayBackend, GivesTheRecordedReadingsAndKeysStepByStep) {
  // Both numbers count from the event before: the clock reads 1500 thousandths, then 1500 + 500 =
  // 2000, and the end falls at step 2 + 1 = 3. Each waitUntil and the key read take one step.
  ReplayBackend replay(recordingOf("t 0 1500\nk 2 500 x %0D\nend 1 0\n"), "r.rec");
  Screen screen;
  Keyboard keyboard(replay, screen);
  EXPECT_EQ(replay.now(), 1.5);
  replay.waitUntil(100);
  keyboard.readKey();  // step 2: the keys arrive
  // The recorded line presses x and enter together; readKey took x, so enter is left.
  EXPECT_EQ(keyboard.pending(), 1u);
  EXPECT_EQ(replay.now(), 2.0);
  replay.waitUntil(100);
  replay.checkEndedHere();
}

TEST(ReplayBackend, NamesTheLineWhereTheRunDiffers) {
  EXPECT_EQ(replayError("t 1 5\n", [](ReplayBackend& r) { r.now(); }),
            "r.rec:3: the game reads the clock where the recorded game did not");
  // The wait brings the run to step 1, where keys are due, but a wait is not a keyboard read.
  EXPECT_EQ(replayError("t 0 5\nk 1 5 x\n", [](ReplayBackend& r) { r.waitUntil(0); }),
            "r.rec:4: keys where the game does not read the keyboard");
  // The unread clock value of the current step is passed over, so the line named is the one that
  // needs another step.
  EXPECT_EQ(replayError("t 0 5\nt 1 5\nend 0 0\n", [](ReplayBackend& r) { r.checkEndedHere(); }),
            "r.rec:4: the game has ended where the recorded game went on");
  EXPECT_EQ(replayError("end 0 0\n", [](ReplayBackend& r) { r.waitUntil(0); }),
            "r.rec:3: the game goes on where the recorded game had ended");
}

TEST(RecordingFormat, ReadsWhatItWrites) {
  const Recording recording = parseRecording(
      "zeva-recording 1\r\nclock 34200\nscene 7\nsound off\nt 0 12\nk 3 5 %0D .\nstop 2 0\nk 1",
      "r.rec", kSceneCount);
  EXPECT_EQ(recording.header.startSecondsOfDay, 34200);
  EXPECT_EQ(recording.header.scene, 7);
  EXPECT_TRUE(recording.header.muted);
  // The last line has no line break, so it counts as cut off even though it begins like a key
  // event.
  ASSERT_EQ(recording.events.size(), 3u);  // the cut last line is left out
  EXPECT_EQ(recording.events[1].step, 3u);
  // Clocks are kept as running totals, 12 + 5 = 17, while steps stay relative; eventLine therefore
  // needs the previous clock, 12, to write the 5 again.
  EXPECT_EQ(recording.events[1].clock, 17);
  EXPECT_EQ(recording.events[1].keys, (std::vector<std::string>{"\r", "."}));
  EXPECT_EQ(eventLine(recording.events[1], 12), "k 3 5 %0D .\n");
  EXPECT_EQ(recording.events[2].kind, RecordedEvent::Kind::Stop);
  // The carriage return after the first line was accepted on reading but is not written back.
  EXPECT_EQ(headerText(recording.header), "zeva-recording 1\nclock 34200\nscene 7\nsound off\n");
}

TEST(RecordingFormat, ReadsEachFormatItKnows) {
  for (const char* first : {"zeva-recording 1", "zeva-recording 2"}) {
    const Recording recording =
        parseRecording(std::string(first) + "\nclock 0\nt 0 0\n", "r.rec", kSceneCount);
    EXPECT_EQ(headerText(recording.header).substr(0, 17), std::string(first) + "\n");
  }
  for (const char* first : {"zeva-recording 3", "zeva-recording 02", "zeva-recording 2 x",
                            "zeva-recording", "zeva-recording 0"}) {
    EXPECT_THROW(parseRecording(std::string(first) + "\nclock 0\n", "r.rec", kSceneCount),
                 ReplayError)
        << first;
  }
}

// Format 2 leaves out what the clock reads when it stood still but for the step's wait.
TEST(ReplayBackend, DerivesTheReadingsAFormatTwoRecordingLeavesOut) {
  ReplayBackend replay(parseRecording("zeva-recording 2\nclock 0\nt 0 1500\nk 3 2500 x\nend 1 0\n",
                                      "r.rec", kSceneCount),
                       "r.rec");
  Screen screen;
  Keyboard keyboard(replay, screen);
  EXPECT_EQ(replay.now(), 1.5);
  replay.waitUntil(1);  // step 1: a wait for a time already past
  EXPECT_EQ(replay.now(), 1.5);
  replay.waitUntil(3.0001);  // step 2: rounded up to the recorded ticks
  EXPECT_EQ(replay.now(), 3.001);
  keyboard.readKey();  // step 3: the keys and their reading
  EXPECT_EQ(replay.now(), 4);
  replay.waitUntil(0);
  replay.checkEndedHere();
}

TEST(ReplayBackend, ARecordingCutByAKilledProgramEndsTheRunQuietly) {
  ReplayBackend replay(recordingOf("t 0 5\n"), "r.rec");
  replay.waitUntil(0);
  // With no end line in the recording, running out of events throws ProgramEnd and not
  // ReplayError.
  EXPECT_THROW(replay.now(), ProgramEnd);
}

// The window closed (or a signal came) during a replay: the program's last reading of the
// clock, for the trace's end line, gets the replay's last time, not a mismatch.
TEST(ReplayBackend, AReplayEndedFromOutsideKeepsItsLastTime) {
  struct Window : Backend {
    bool closed = false;
    double now() override { return 0; }
    void waitUntil(double) override {}
    void pollKeys(KeyBuffer&, PollState) override {
      if (closed) throw ProgramEnd(0);
    }
    void queueSound(double, int, int) override {}
    void stopSound() override {}
  } window;
  // The keys would bring the clock to 5000 + 8000 = 13000 thousandths, so a last time of 5 shows
  // that an event not yet reached has no effect on it.
  ReplayBackend replay(recordingOf("t 0 5000\nk 2 8000 x\n"), "r.rec", &window);
  KeyBuffer keys;
  window.closed = true;
  EXPECT_THROW(replay.pollKeys(keys, {}), ProgramEnd);  // a read with no reading
  EXPECT_EQ(replay.now(), 5);                           // 5000 thousandths of a unit
}

}  // namespace
}  // namespace zeva
