// A recorded run played back: the same trace, screen and state, byte for byte; a
// damaged or foreign recording ends with one line naming its line and status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zeva {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

struct Outcome {
  int status = -1;
  std::string err;
};

class Replay : public ::testing::Test {
 protected:
  // One recording of the long battle (every kind of turn, helicopters, keys during
  // animations, sound off and on) for all the tests.
  static void SetUpTestSuite() {
    // CTest runs each test in a process of its own, side by side.
    directory = fs::temp_directory_path() / ("zeva_replay_test_" + std::to_string(getpid()));
    fs::remove_all(directory);
    fs::create_directories(directory);
    const std::string script = std::string(ZEVA_SOURCE_DIR) + "/tests/golden/long_battle.txt";
    recordedStatus = run({"--headless", "--clock", "09:30:00", "--script", script, "--record",
                          path("battle.rec"), "--trace", path("recorded.jsonl"), "--screenshot",
                          path("recorded.png")})
                         .status;
  }
  static void TearDownTestSuite() { fs::remove_all(directory); }

  static std::string path(const std::string& name) { return (directory / name).string(); }

  static Outcome run(const std::vector<std::string>& arguments) {
    std::string command = std::string("cd '") + directory.string() + "' && '" + ZEVA_BINARY + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " > /dev/null 2> '" + path("stderr") + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(path("stderr"))};
  }

  static Outcome replay(const std::string& recording, const std::string& name) {
    return run({"--headless", "--replay", recording, "--trace", path(name + ".jsonl"),
                "--screenshot", path(name + ".png")});
  }

  static std::vector<std::string> recordingLines() {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path("battle.rec")));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static void writeLines(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(path(name), std::ios::binary);
    for (const std::string& line : lines) out << line << '\n';
  }

  static fs::path directory;
  static int recordedStatus;
};

fs::path Replay::directory;
int Replay::recordedStatus = -1;

TEST_F(Replay, ALongBattleReplaysByteForByte) {
  ASSERT_EQ(recordedStatus, 0);
  const std::string plain = std::string(ZEVA_SOURCE_DIR) + "/tests/golden/long_battle.txt";
  // Recording changes nothing in the run it records.
  ASSERT_EQ(
      run({"--headless", "--clock", "09:30:00", "--script", plain, "--trace", path("plain.jsonl")})
          .status,
      0);
  EXPECT_EQ(readFile(path("plain.jsonl")), readFile(path("recorded.jsonl")));

  const Outcome outcome = replay(path("battle.rec"), "replayed");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(outcome.err.empty()) << outcome.err;
  EXPECT_EQ(readFile(path("replayed.jsonl")), readFile(path("recorded.jsonl")));
  EXPECT_EQ(readFile(path("replayed.png")), readFile(path("recorded.png")));
}

// A network game streams the recording: the long battle's, with every clock reading
// written, took 1,293,667 bytes.
TEST_F(Replay, ALongBattlesRecordingLeavesOutWhatTheReplayDerives) {
  ASSERT_EQ(recordedStatus, 0);
  EXPECT_LE(fs::file_size(path("battle.rec")), 1293667u / 2);
}

TEST_F(Replay, ACutRecordingReplaysUpToWhereItStops) {
  auto lines = recordingLines();
  lines.resize(lines.size() / 2);
  writeLines("cut.rec", lines);
  const Outcome outcome = replay(path("cut.rec"), "cut");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // Every tone and key up to the cut, in the same order and at the same times.
  const std::string recorded = readFile(path("recorded.jsonl"));
  std::string replayed = readFile(path("cut.jsonl"));
  replayed.erase(replayed.rfind("{\"t\":"));  // the end line with the state
  EXPECT_GT(replayed.size(), recorded.size() / 4);
  EXPECT_EQ(recorded.substr(0, replayed.size()), replayed);
}

TEST_F(Replay, ADamagedOrForeignRecordingNamesItsLine) {
  const auto lines = recordingLines();
  const std::size_t middle = lines.size() / 2;
  const auto named = [&](std::string_view start) {
    return static_cast<std::size_t>(
        std::find_if(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.starts_with(start); }) -
        lines.begin());
  };
  const std::size_t digest = named("d ");
  ASSERT_LT(digest, lines.size());
  const std::string digestSteps = lines[digest].substr(0, lines[digest].rfind(' '));
  struct Case {
    std::string name;
    std::size_t line;  // 0-based, replaced by `text`
    std::string text;
    std::string named;
  };
  const Case cases[] = {
      {"version", 0, "zeva-recording 3", ":1: not a recording of this version"},
      {"garbage", middle, "k 1 x %0", ":" + std::to_string(middle + 1) + ": bad clock"},
      {"key", middle, "k 0 0 %0", ":" + std::to_string(middle + 1) + ": bad key"},
      // Another scene: the battle no longer goes as recorded.
      {"scene", 2, "scene 3", ": the game "},
      {"no such scene", 2, "scene 10", ":3: bad scene"},
      {"build", named("version "), "version 0.9.0", "made by zeva 0.9.0"},
      // A sortie that starts otherwise stops there, not later in a garbled game.
      {"digest", digest, digestSteps + " 0123456789abcdef",
       ":" + std::to_string(digest + 1) + ": the game state at this sortie's start differs"},
  };
  for (const Case& c : cases) {
    auto changed = lines;
    changed[c.line] = c.text;
    writeLines(c.name + ".rec", changed);
    const Outcome outcome = replay(path(c.name + ".rec"), c.name);
    EXPECT_EQ(outcome.status, 2) << c.name;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_NE(outcome.err.find(c.named), std::string::npos) << c.name << ": " << outcome.err;
  }
}

TEST_F(Replay, TheRecordingSettingsComeFromTheFile) {
  const Outcome outcome = run({"--headless", "--replay", path("battle.rec"), "--scene", "2"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("--replay"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace zeva
