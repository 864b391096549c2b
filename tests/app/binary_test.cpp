// The game binary as a player or a script runner starts it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zeva {
namespace {

namespace fs = std::filesystem;

// One finished run. The status stays -1 unless an exit status was obtained, so it cannot pass for
// a success.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string and no error. Reading goes on to the end of
// the stream without asking for the size first, which also suits /proc files, whose size is
// reported as 0.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// A final newline adds no extra line: "a\n" gives one line, but "a\n\n" gives two. A stray blank
// line in the output therefore breaks the checks for exactly one line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives each test a folder of its own, named after the test, and runs the real binary in a shell
// with its output caught there. Each run() overwrites the stdout and stderr files of the one
// before, so the results are read into the Outcome at once.
class GameBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    directory = fs::temp_directory_path() / (std::string("zeva_binary_") + test->name());
    // A test run that was killed never reached TearDown, so its old files are cleared first.
    // Removing a folder that does not exist is no error.
    fs::remove_all(directory);
    fs::create_directories(directory);
  }
  void TearDown() override { fs::remove_all(directory); }

  fs::path file(const std::string& name) const { return directory / name; }

  fs::path writeFile(const std::string& name, const std::string& contents) const {
    // The temporary stream is closed at the end of this statement, so the contents are in the file
    // before the game is started on it.
    std::ofstream(file(name), std::ios::binary) << contents;
    return file(name);
  }

  // `environment`: variables for the game alone, as "NAME=value ".
  // `binary`: another copy of the game binary.
  Outcome run(const std::vector<std::string>& arguments, const std::string& environment = "",
              const fs::path& binary = ZEVA_BINARY) const {
    // The shell gets, for example, LD_DEBUG=libs 'PATH/zeva' '--headless' and so on. The
    // environment part stays unquoted so that the shell sees an assignment, and it needs its
    // trailing space. Arguments stand in single quotes, so they must not contain one themselves.
    std::string command = environment + "'" + binary.string() + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    command += " > '" + file("stdout").string() + "' 2> '" + file("stderr").string() + "'";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    // A game ended by a signal shows up as -1 or as 128 plus the signal number, depending on
    // whether the shell stayed in between. Neither can be mistaken for the 0, 1 or 2 that the
    // tests expect.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = readFile(file("stdout"));
    outcome.err = readFile(file("stderr"));
    return outcome;
  }

  fs::path directory;
};

TEST_F(GameBinary, BadOptionsEndWithStatusTwoAndOneLineNamingThem) {
  // The script is a good one, so the last case can fail only because of its trace path.
  const fs::path script = writeFile("keys.txt", "key esc\n");
  const struct {
    std::vector<std::string> arguments;
    std::string named;
  } cases[] = {
      {{"--nonsense"}, "--nonsense"},
      {{"--clock", "7:00"}, "7:00"},
      {{"--scene", "12"}, "12"},
      {{"--clock", std::string(2000, '\x80')}, "'\\x80\\x80"},
      {{"--headless"}, "--script"},
      {{"--headless", "--script", file("missing.txt").string()}, "missing.txt"},
      {{"--headless", "--script", script.string(), "--trace", "/nonexistent-dir/t.jsonl"},
       "/nonexistent-dir/t.jsonl"},
  };
  // The 2000 bytes of 0x80 must come back as visible text, a quote followed by the characters
  // \x80\x80, and not as raw bytes.
  for (const auto& c : cases) {
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, 2) << c.arguments[0];
    const auto lines = linesOf(outcome.err);
    // This has to be an ASSERT: with no lines at all, reading lines[0] below would be undefined.
    ASSERT_EQ(lines.size(), 1u) << outcome.err;
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
  }
}

// A file the run was asked to write that fails while the game goes on (here at the file
// size limit, its signal ignored) ends the run with status 2 and one line naming it: a
// trace or a recording with a hole in it is lost data.
TEST_F(GameBinary, AFileThatFailsDuringTheRunEndsItWithStatusTwo) {
  const std::string script = std::string(ZEVA_SOURCE_DIR) + "/tests/golden/long_battle.txt";
  const fs::path output = file("output");
  const struct {
    std::string option;
    std::string named;
  } cases[] = {
      {"--trace", "cannot write the trace " + output.string() + ": File too large"},
      {"--record", "cannot write the recording " + output.string() + ": File too large"},
  };
  for (const auto& c : cases) {
    // In its own folder: the battle's script takes pictures too.
    const Outcome outcome =
        run({"--headless", "--script", script, c.option, output.string()},
            "cd '" + directory.string() + "' && ulimit -f 1 && trap '' XFSZ && ");
    EXPECT_EQ(outcome.status, 2) << c.option;
    const auto lines = linesOf(outcome.err);
    ASSERT_EQ(lines.size(), 1u) << outcome.err;
    EXPECT_EQ(lines[0], "zeva: " + c.named);
    EXPECT_GT(fs::file_size(output), 0u) << c.option << ": the file got nothing before its limit";
  }
}

TEST_F(GameBinary, HelpAndVersionGoToStandardOutput) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--headless"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, so one more word or line would fail, while the help is only
  // searched for an option.
  EXPECT_EQ(version.out, std::string("zeva ") + ZEVA_VERSION + "\n");
}

// The window with its display and audio libraries, and the network side with its TLS
// libraries, live in modules that only a window run or a network game loads: a headless
// run maps none of them. The run is looked at while it waits to read its script from a
// pipe, and its library loads are listed over a whole battle.
TEST_F(GameBinary, AHeadlessRunMapsNoWindowOrNetworkLibrary) {
  // Each module, then the libraries that only it brings in.
  const std::vector<std::vector<std::string>> moduleLibraries = {
      {"zeva-window.so", "libSDL2", "libX11", "libasound", "libpulse"},
      {"zeva-network.so", "libssl.so", "libcrypto.so"},
  };
  const fs::path keys = file("keys");
  // A named pipe holds the game still at a known point. It waits in its read for as long as the
  // test keeps the other end open and writes nothing.
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  std::vector<std::string> arguments = {ZEVA_BINARY, "--headless", "--script", keys.string()};
  std::vector<char*> argv;
  // posix_spawn takes pointers to writable characters with a null pointer at the end. They point
  // into arguments, which must not change from here on.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Started directly and not by run(), because the test needs the process number while the game is
  // still running.
  ASSERT_EQ(posix_spawn(&pid, ZEVA_BINARY, nullptr, nullptr, argv.data(), environ), 0);
  // The pipe opens once the game has started and opened its end to read the script.
  int writer = -1;
  for (int tries = 0; tries < 1000 && writer < 0; ++tries) {
    // With O_NONBLOCK, opening a pipe for writing fails until somebody has it open for reading.
    // Success thus shows that the game has reached its script. 1000 tries of 10 ms give it about
    // ten seconds.
    writer = open(keys.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read before the pipe is closed, while the game is alive and waiting. Once it has exited there
  // would be no mappings left to list.
  const std::string maps = readFile("/proc/" + std::to_string(pid) + "/maps");
  if (writer >= 0) close(writer);  // an empty script: the game ends at its first wait
  int status = -1;
  // The game is waited for before the ASSERT on writer, since a failed ASSERT leaves the test at
  // once and the child would stay unreaped.
  waitpid(pid, &status, 0);
  ASSERT_GE(writer, 0) << "the game never opened its script";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // A check on the check itself: an empty list would pass all the searches below that expect to
  // find nothing.
  EXPECT_NE(maps.find("libc.so"), std::string::npos) << maps;
  for (const auto& libraries : moduleLibraries) {
    for (const std::string& library : libraries) {
      EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped:\n" << maps;
    }
  }

  const fs::path battle = writeFile("battle.txt",
                                    "key enter\ntype ANA\nkey enter\ntype BIA\n"
                                    "key enter\nkey enter\nkey esc\n");
  // LD_DEBUG=libs makes the dynamic loader report its library searches on standard error,
  // including those for modules loaded later. This also catches a library that comes in after the
  // moment at which the maps were read.
  const Outcome loads = run({"--headless", "--script", battle.string()}, "LD_DEBUG=libs ");
  EXPECT_EQ(loads.status, 0);
  EXPECT_NE(loads.err.find("libc.so"), std::string::npos) << "no list of library loads";
  for (const auto& libraries : moduleLibraries) {
    for (const std::string& library : libraries) {
      EXPECT_EQ(loads.err.find(library), std::string::npos) << library << " is loaded";
    }
  }
}

// A binary without its modules beside it or installed says which one is missing, in one
// line, only once it needs it.
TEST_F(GameBinary, AMissingModuleIsOneLineNamingIt) {
  const fs::path alone = file("zeva");
  // Only the program is copied into the otherwise empty folder, so neither module lies beside it.
  fs::copy_file(ZEVA_BINARY, alone);
  const struct {
    std::vector<std::string> arguments;
    std::string module;
  } cases[] = {
      {{"--window"}, "zeva-window.so"},
      {{"--headless", "--watch", "ws://127.0.0.1:1/ABCDEF"}, "zeva-network.so"},
  };
  // No relay is needed at the --watch address, because the missing module has to be reported
  // before a connection is tried. The status is 1 here, against 2 for bad options and scripts.
  for (const auto& c : cases) {
    const Outcome outcome = run(c.arguments, "", alone);
    EXPECT_EQ(outcome.status, 1) << c.module;
    const auto lines = linesOf(outcome.err);
    ASSERT_EQ(lines.size(), 1u) << outcome.err;
    EXPECT_NE(lines[0].find("its module "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.module + " is missing"), std::string::npos) << lines[0];
  }
  // The same lone binary still answers --version, which shows that the modules are not looked for
  // at every start.
  EXPECT_EQ(run({"--version"}, "", alone).status, 0);
}

TEST_F(GameBinary, AScriptErrorNamesTheFileAndLine) {
  // The first line is valid and the second is not, so the expected bad.txt:2 also fixes that lines
  // are counted from 1.
  const fs::path script = writeFile("bad.txt", "key enter\nno-such-key-or-command\n");
  const Outcome outcome = run({"--headless", "--script", script.string()});
  EXPECT_EQ(outcome.status, 2);
  const auto lines = linesOf(outcome.err);
  ASSERT_EQ(lines.size(), 1u) << outcome.err;
  EXPECT_NE(lines[0].find("bad.txt:2"), std::string::npos) << lines[0];
}

TEST_F(GameBinary, ABinaryOrHugeScriptLineGivesOneShortPlainLine) {
  const struct {
    std::string contents;
    std::string named;
  } cases[] = {
      {"key \x1b[2J\x0b\x0c\n", "unknown key '\\x1B[2J\\x0B\\x0C'"},
      {"key " + std::string(1000000, 'a') + "\n", "unknown key 'aaaa"},
      {"key " + std::string(2000, '\x80') + "\n", "unknown key '\\x80\\x80"},
  };
  // Bytes that do not print appear as \x and two capital hex digits, while the [2J after the
  // escape byte stays as it is. The long keys must be cut: 2000 bytes at four characters each
  // would make 8000, far over the limit of 600 checked below.
  for (const auto& c : cases) {
    const fs::path script = writeFile("bad.txt", c.contents);
    const Outcome outcome = run({"--headless", "--script", script.string()});
    EXPECT_EQ(outcome.status, 2);
    const auto lines = linesOf(outcome.err);
    // The failure text is shortened too, or a fault here could print a million characters.
    ASSERT_EQ(lines.size(), 1u) << outcome.err.substr(0, 200);
    EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0].substr(0, 200);
    EXPECT_LT(lines[0].size(), 600u);
    for (const char character : lines[0]) {
      // Where char is signed, byte 0x80 is negative and would count as below 0x20, so both
      // comparisons go through unsigned char.
      EXPECT_FALSE(static_cast<unsigned char>(character) < 0x20) << lines[0];
      EXPECT_FALSE(static_cast<unsigned char>(character) >= 0x80) << lines[0];
    }
  }
}

TEST_F(GameBinary, AHeadlessRunEndsWithTheGameStateAndIsRepeatable) {
  const fs::path script = writeFile("keys.txt", "key esc\n");
  std::string traces[2];
  std::string screenshots[2];
  for (int round = 0; round < 2; ++round) {
    // Each round writes files of its own, so the second cannot be compared with leftovers of the
    // first.
    const std::string trace = file("trace" + std::to_string(round) + ".jsonl").string();
    const std::string shot = file("shot" + std::to_string(round) + ".png").string();
    const Outcome outcome =
        run({"--headless", "--script", script.string(), "--trace", trace, "--screenshot", shot});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    traces[round] = readFile(trace);
    screenshots[round] = readFile(shot);
  }
  const auto lines = linesOf(traces[0]);
  ASSERT_FALSE(lines.empty());
  // rfind with position 0 looks at the start of the line only, so this asks whether the line
  // begins with the prefix.
  EXPECT_EQ(lines.back().rfind("{\"t\":", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find(",\"end\":{"), std::string::npos) << lines.back();
  // A PNG file starts with one byte that is not text, followed by these three letters.
  EXPECT_EQ(screenshots[0].substr(1, 3), "PNG");
  // Both comparisons are byte for byte, so neither the trace nor the picture may depend on the
  // real time or on the run's file names.
  EXPECT_EQ(traces[0], traces[1]);
  EXPECT_EQ(screenshots[0], screenshots[1]);
}

TEST_F(GameBinary, MuteStartsWithTheSoundOffAsAfterTheKeyS) {
  const fs::path script = writeFile("keys.txt", "key esc\n");
  for (const bool mute : {false, true}) {
    std::vector<std::string> arguments = {"--headless", "--script", script.string(), "--trace",
                                          file("trace.jsonl").string()};
    if (mute) arguments.push_back("--mute");
    ASSERT_EQ(run(arguments).status, 0);
    // The comma belongs to the search: it keeps 0 from matching a value such as 0.5. It is there
    // because startTime follows soundFactor in the battle's JSON.
    const std::string expected = mute ? "\"soundFactor\":0," : "\"soundFactor\":1,";
    EXPECT_NE(readFile(file("trace.jsonl")).find(expected), std::string::npos) << mute;
  }
}

}  // namespace
}  // namespace zeva
