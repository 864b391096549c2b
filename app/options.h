#pragma once

#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

// The command line of the game binary.
struct Options {
  bool window = false;                 // a window instead of the full screen
  bool headless = false;               // no window, virtual time, keys from the script
  std::optional<double> clockSeconds;  // --clock as seconds since midnight
  std::string scriptPath;
  std::string tracePath;
  std::string screenshotPath;
  std::optional<int> scene;            // 1..9
  std::string recordPath;              // --record: write the run's recording there
  std::string replayPath;              // --replay: play a recording back
  bool mute = false;                   // the sound factor starts at 0, as after the key S
  std::optional<int> scale;            // the window's whole scale factor
  std::array<bool, 2> cpuSoldiers{};   // soldier 1, soldier 2 flown by the computer
  std::optional<std::string> cpuName;  // code page 437, as typed
  std::optional<int> cpuLevel;         // 1..3
  // A network game: host one (soldier 2 is the guest), join one as soldier 2, or watch.
  enum class Network { None, Host, Join, Watch };
  Network network = Network::None;
  std::string relayUrl;  // ws://HOST:PORT for a host (empty: a relay of its own), else with /CODE
  bool match = false;    // --match: a host of a public room, unless a stranger's room waits
  std::string caFile;    // --ca: the authorities that vouch for a wss:// relay (else the system's)
  bool help = false;
  bool version = false;
};

// A bad option or value; the message is one line naming it.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The arguments after the program name. Throws OptionError. A front end that takes only
// some options names them in `allowed` ("--scene"); any other is refused by name.
Options parseOptions(const std::vector<std::string>& arguments,
                     std::span<const std::string_view> allowed = {});

// "HH:MM:SS" (24-hour clock) as seconds since midnight, or nothing when malformed.
std::optional<double> parseClockTime(const std::string& text);

// The text --help prints.
std::string usageText();

}  // namespace zeva
