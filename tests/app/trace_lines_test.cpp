/*
 * Reads the trace file back while its writer is still open, so a line held in a buffer until the
 * destructor would fail the comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/trace_writer.h"

namespace zeva {
namespace {

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

TEST(TraceWriter, EachLineIsInTheFileAsSoonAsItHappens) {
  const auto path = std::filesystem::temp_directory_path() / "zeva_trace_lines_test.jsonl";
  TraceWriter trace(path.string());
  trace.onTone(0, 440, 22, SoundMode::Foreground);
  EXPECT_EQ(contentsOf(path), "{\"t\":0,\"tone\":440,\"units\":22,\"mode\":\"fg\"}\n");
  trace.onKey(30, "\x1b");
  // Compares the whole file again: the new line must follow the first one, not replace it.
  EXPECT_EQ(contentsOf(path),
            "{\"t\":0,\"tone\":440,\"units\":22,\"mode\":\"fg\"}\n{\"t\":30,\"key\":\"esc\"}\n");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zeva
