/*
 * Compares trace text exactly: the time formatter alone, then a run of events written through one
 * writer and read back, then the error for a path that cannot be opened.
 */
#include "app/trace_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine/keyboard.h"

namespace zeva {
namespace {

TEST(TraceWriter, TimesAreWholeWhenWhole) {
  EXPECT_EQ(jsonTime(0), "0");
  EXPECT_EQ(jsonTime(220), "220");
  EXPECT_EQ(jsonTime(12.5), "12.5");
}

TEST(TraceWriter, EveryEventIsOneJsonLine) {
  const auto path = std::filesystem::temp_directory_path() / "zeva_trace_writer_test.jsonl";
  {
    // The inner block destroys the writer before the file is read, so this test asks only for the
    // finished text.
    TraceWriter trace(path.string());
    trace.onTone(0, 440, 22, SoundMode::Foreground);
    trace.onTone(22.5, 880, 1, SoundMode::Background);
    // Notes and rests have no mode in their lines, while tones write fg or bg.
    trace.onNote(44, 523, 40, SoundMode::Background);
    trace.onRest(84, 10, SoundMode::Background);
    trace.onKey(100, "q");
    trace.onKey(110, "\x87");  // a typed c cedilla, code page 437
    trace.writeEnd(120, "{\"flow\":\"End\"}");
  }
  std::ifstream in(path);
  std::stringstream contents;
  contents << in.rdbuf();
  EXPECT_EQ(contents.str(),
            "{\"t\":0,\"tone\":440,\"units\":22,\"mode\":\"fg\"}\n"
            "{\"t\":22.5,\"tone\":880,\"units\":1,\"mode\":\"bg\"}\n"
            "{\"t\":44,\"note\":523,\"units\":40}\n"
            "{\"t\":84,\"rest\":10}\n"
            "{\"t\":100,\"key\":\"q\"}\n"
            "{\"t\":110,\"key\":\"\xC3\xA7\"}\n"
            "{\"t\":120,\"end\":{\"flow\":\"End\"}}\n");
  std::filesystem::remove(path);
}

TEST(TraceWriter, AFileThatCannotBeOpenedNamesIt) {
  try {
    TraceWriter trace("/nonexistent-directory/trace.jsonl");
    // Reached only if the constructor returns without throwing.
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent-directory/trace.jsonl"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace zeva
