/*
 * Feeds argument lists to parseOptions, without a program name in front, and checks either the
 * Options that come back or the OptionError it throws. The same header's parseClockTime and
 * usageText are also called directly. Each test stands alone and needs no fixture, since every
 * call gets its whole input as arguments.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zeva {
namespace {

// The list mixes "--clock=23:59:58" with "--scene 9", so both spellings must land in the same
// fields. It names a script because --headless alone is refused.
TEST(Options, ValuesArePickedUpInBothForms) {
  const Options options =
      parseOptions({"--headless", "--script", "keys.txt", "--clock=23:59:58", "--trace", "t.jsonl",
                    "--screenshot=s.png", "--scene", "9"});
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.scriptPath, "keys.txt");
  // 82800 + 3540 + 58 = 86398 seconds since midnight.
  EXPECT_EQ(options.clockSeconds, 23 * 3600 + 59 * 60 + 58);
  EXPECT_EQ(options.tracePath, "t.jsonl");
  EXPECT_EQ(options.screenshotPath, "s.png");
  EXPECT_EQ(options.scene, 9);
  EXPECT_FALSE(options.window);
}

TEST(Options, DefaultsAreTheFullScreenAndTheLocalTime) {
  const Options options = parseOptions({});
  EXPECT_FALSE(options.window);
  EXPECT_FALSE(options.headless);
  EXPECT_FALSE(options.clockSeconds);
  // Unset tests false, which cannot be confused with a chosen scene because 0 is refused on the
  // command line.
  EXPECT_FALSE(options.scene);
}

TEST(Options, BadOptionsAndValuesNameWhatIsWrong) {
  // `named` is the fragment the message must contain: the bad value, quoted for numbers, or the
  // option that is misused, in conflict or absent. Thus "--headless" alone must name --script.
  // Numeric rows sit just outside a range, such as scenes 0 and 10. The euro sign is refused as a
  // name because code page 437 has no such character.
  const struct {
    std::vector<std::string> arguments;
    std::string named;
  } cases[] = {
      {{"--frobnicate"}, "--frobnicate"},
      {{"window"}, "window"},
      {{"--clock"}, "--clock"},
      {{"--clock", "24:00:00"}, "24:00:00"},
      {{"--clock", "12:60:00"}, "12:60:00"},
      {{"--clock", "1:02:03"}, "1:02:03"},
      {{"--clock", "12:00:0x"}, "12:00:0x"},
      {{"--clock", "-0:00:00"}, "-0:00:00"},
      {{"--clock", "12:00:-0"}, "12:00:-0"},
      {{"--clock="}, "--clock"},
      {{"--scene", "0"}, "'0'"},
      {{"--scene", "10"}, "'10'"},
      {{"--scene", "3.5"}, "'3.5'"},
      {{"--scene", "-1"}, "'-1'"},
      {{"--window=yes"}, "--window"},
      {{"--headless"}, "--script"},
      {{"--script", "keys.txt"}, "--headless"},
      {{"--headless", "--script", "k", "--window"}, "--window"},
      {{"--cpu", "3"}, "'3'"},
      {{"--cpu", "0"}, "'0'"},
      {{"--cpu", "1", "--cpu-level", "4"}, "'4'"},
      {{"--cpu", "1", "--cpu-level", "x"}, "'x'"},
      {{"--cpu", "1", "--cpu-name", " "}, "--cpu-name"},
      {{"--cpu", "1", "--cpu-name", "A\tB"}, "--cpu-name"},
      {{"--cpu", "1", "--cpu-name", "\u20ac"}, "--cpu-name"},
      {{"--cpu-level", "3"}, "--cpu"},
      {{"--cpu-name", "HAL"}, "--cpu"},
      {{"--scale", "0"}, "'0'"},
      {{"--scale", "17"}, "'17'"},
      {{"--mute=yes"}, "--mute"},
      {{"--replay", "r.rec", "--scene", "2"}, "--replay"},
      {{"--replay", "r.rec", "--record", "s.rec"}, "--replay"},
      {{"--headless", "--replay", "r.rec", "--script", "k"}, "--replay"},
      {{"--replay", "r.rec", "--cpu", "1"}, "--replay"},
      {{"--ca", "authorities.pem"}, "--ca is for --host, --join and --watch"},
  };
  for (const auto& c : cases) {
    try {
      parseOptions(c.arguments);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining rows still run.
      ADD_FAILURE() << "accepted " << c.arguments[0];
    } catch (const OptionError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(c.named), std::string::npos) << message;
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(Options, EitherSoldierOrBothMayBeFlownByTheComputer) {
  EXPECT_EQ(parseOptions({}).cpuSoldiers, (std::array<bool, 2>{false, false}));
  EXPECT_EQ(parseOptions({"--cpu", "2"}).cpuSoldiers, (std::array<bool, 2>{false, true}));
  // A repeated --cpu adds a soldier instead of replacing the first; soldier 1 is index 0.
  const Options demo =
      parseOptions({"--cpu=1", "--cpu", "2", "--cpu-level", "3", "--cpu-name", "Ma\u00e7\u00e3"});
  EXPECT_EQ(demo.cpuSoldiers, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(demo.cpuLevel, 3);
  // The cedilla becomes byte 0x87, and the a with tilde, absent from that code page, falls back to
  // a plain a. The literal is split because "\x87a" would read the a as another hex digit.
  EXPECT_EQ(demo.cpuName,
            "Ma\x87"
            "a");  // code page 437, as the keyboard types it
}

TEST(Options, ARecordingIsPlayedBackHeadlessOrInTheWindow) {
  // A replay takes the place of the script that --headless otherwise demands.
  const Options headless = parseOptions({"--headless", "--replay", "r.rec", "--trace", "t.jsonl"});
  EXPECT_EQ(headless.replayPath, "r.rec");
  EXPECT_TRUE(headless.headless);
  const Options window = parseOptions({"--replay=r.rec", "--window", "--scale", "3"});
  EXPECT_EQ(window.replayPath, "r.rec");
  EXPECT_EQ(window.scale, 3);
  const Options recording = parseOptions({"--record", "b.rec", "--mute"});
  EXPECT_EQ(recording.recordPath, "b.rec");
  EXPECT_TRUE(recording.mute);
}

TEST(Options, ClockTimesCoverTheWholeDay) {
  EXPECT_EQ(parseClockTime("00:00:00"), 0);
  EXPECT_EQ(parseClockTime("12:00:00"), 43200);
  EXPECT_EQ(parseClockTime("23:59:59"), 86399);
  EXPECT_FALSE(parseClockTime("12:00"));
  // This has the eight characters of a valid time, so checking length alone would let the sign
  // through. A bad time gives a false result here, while parseOptions turns it into an
  // OptionError.
  EXPECT_FALSE(parseClockTime("+1:00:00"));
}

TEST(Options, HelpListsEveryOption) {
  const std::string help = usageText();
  // These are plain substring searches: the help may be reworded freely around them, but a renamed
  // flag or key phrase must change here too.
  for (const char* flag : {"--window", "--scale", "--mute", "--record", "--replay", "--headless",
                           "--clock", "--script", "--trace", "--screenshot", "--scene", "--cpu",
                           "--cpu-name", "--cpu-level", "--ca", "--help", "--version"}) {
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  }
  // The keys too, where a player looks first.
  for (const char* key : {"Enter fires", "E raises a shield", "Space", "F11", "F12"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace zeva
