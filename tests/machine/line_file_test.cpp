#include "machine/line_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "machine/errors.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

class LineFileTest : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove(path); }
  // CTest runs each test in a process of its own, side by side.
  const fs::path path =
      fs::temp_directory_path() / ("zeva_line_file_test_" + std::to_string(getpid()) + ".txt");
};

// Each line is in the file as soon as it is added: a trace followed as it grows, a
// recording a killed program leaves whole.
TEST_F(LineFileTest, EachLineIsInTheFileAtOnce) {
  LineFile file(path.string(), "the trace", LineDelivery::EachLine);
  file.add("one\n");
  EXPECT_EQ(contentsOf(path), "one\n");
  file.add("two\nthree\n");
  EXPECT_EQ(contentsOf(path), "one\ntwo\nthree\n");
}

// In blocks, nothing is written until a block is full or the file is flushed.
TEST_F(LineFileTest, BlocksWaitForTheirFlush) {
  {
    LineFile file(path.string(), "the trace", LineDelivery::InBlocks);
    file.add("one\n");
    EXPECT_EQ(contentsOf(path), "");
    file.flush();
    EXPECT_EQ(contentsOf(path), "one\n");
    file.add("two\n");
  }
  EXPECT_EQ(contentsOf(path), "one\ntwo\n");
}

// A file that cannot be created, or written once open, is one error naming the file,
// what it is and why.
TEST_F(LineFileTest, AFileThatCannotBeWrittenIsAnOutputErrorNamingIt) {
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {"/nonexistent-directory/x.rec",
       "cannot write the recording /nonexistent-directory/x.rec: No such file or directory"},
      {"/dev/full", "cannot write the recording /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    try {
      LineFile file(c.path, "the recording");
      file.add("a line\n");
      ADD_FAILURE() << c.path << ": no error";
    } catch (const OutputError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace zeva
