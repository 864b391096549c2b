// What the window does beside the game: where F12 puts its pictures, and the steady
// pace of an animation that never waits by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "io/picture_folder.h"
#include "backends/sdl/steady_pace.h"

namespace zeva {
namespace {

namespace fs = std::filesystem;

class PictureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("zeva_pictures_" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / ".config");
    variables["HOME"] = home.string();
  }
  void TearDown() override { fs::remove_all(home); }

  fs::path folder() const {
    return pictureFolder([this](const std::string& name) -> std::optional<std::string> {
      const auto found = variables.find(name);
      if (found == variables.end()) return std::nullopt;
      return found->second;
    });
  }

  fs::path home;
  std::map<std::string, std::string> variables;
};

TEST_F(PictureFolder, PicturesDirectoryThenHomePicturesThenHere) {
  EXPECT_EQ(folder(), ".");  // nothing there yet
  fs::create_directories(home / "Pictures");
  EXPECT_EQ(folder(), home / "Pictures");
  fs::create_directories(home / "Bilder");
  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(folder(), home / "Bilder");
  fs::create_directories(home / "shots");
  variables["XDG_PICTURES_DIR"] = (home / "shots").string();
  EXPECT_EQ(folder(), home / "shots");
  // A folder that is not there is passed over.
  variables["XDG_PICTURES_DIR"] = (home / "gone").string();
  EXPECT_EQ(folder(), home / "Bilder");
}

TEST_F(PictureFolder, ATakenNameGetsANumber) {
  const std::time_t when = 1798000000;
  const fs::path first = pictureFileName(home, when);
  EXPECT_EQ(first.extension(), ".png");
  EXPECT_TRUE(first.filename().string().starts_with("zeva-20"));
  std::ofstream(first) << "";
  const fs::path second = pictureFileName(home, when);
  EXPECT_EQ(second.stem().string(), first.stem().string() + "-2");
}

TEST(SteadyPace, StepsComeOnePeriodApartAndAPauseStartsAfresh) {
  using namespace std::chrono_literals;
  SteadyPace pace(10ms);
  const SteadyPace::Clock::time_point start{1s};
  EXPECT_EQ(pace.delayBeforeStep(start), 0ms);          // the first step at once
  EXPECT_EQ(pace.delayBeforeStep(start + 3ms), 7ms);    // then one period after it
  EXPECT_EQ(pace.delayBeforeStep(start + 10ms), 10ms);  // drawing took no time
  EXPECT_EQ(pace.delayBeforeStep(start + 25ms), 5ms);   // a slow step is made up for
  EXPECT_EQ(pace.delayBeforeStep(start + 500ms), 0ms);  // a new animation
  EXPECT_EQ(pace.delayBeforeStep(start + 501ms), 9ms);
}

}  // namespace
}  // namespace zeva
