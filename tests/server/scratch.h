#pragma once

// A folder of the running test's own under the system's temporary folder: CTest runs the
// tests side by side, each in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace zeva::relay {

inline std::filesystem::path scratch(std::string_view what) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::temp_directory_path() /
         ("zeva-" + std::string(what) + "-" + std::to_string(getpid()) + "-" +
          (test != nullptr ? test->name() : "suite"));
}

}  // namespace zeva::relay
