/*
 * Turns the command line into an Options and writes the help's option list, both from the table
 * kKnownOptions, so a row added there is parsed and listed together. parseOptions looks each flag
 * up, takes a value if the row asks for one and calls the row's function, which stores it or
 * throws an OptionError. The checks after the loop compare options with each other once all
 * arguments are read, so they don't depend on the order typed; checkNetwork holds those of a
 * network game.
 */
#include "app/options.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "machine/codepage.h"
#include "net/protocol.h"
#include "pilot/pilot.h"
#include "scenes/scene_count.h"
#include "text/number_from_text.h"
#include "text/option_reader.h"

namespace zeva {

namespace {

// A refusal of an option's value, naming both.
OptionError refusal(std::string_view flag, const std::string& value, std::string_view why) {
  return OptionError(std::string(flag) + ": '" + value + "' " + std::string(why));
}

// How an option changes the options; a bad value throws OptionError naming `flag`. An
// option without a value is applied with an empty one.
using Apply = void (*)(Options& options, std::string_view flag, const std::string& value);

// The member pointer is a template argument, so each instantiation is a plain function that fits
// Apply and can stand in the constexpr table.
template <bool Options::*field>
void setFlag(Options& options, std::string_view, const std::string&) {
  options.*field = true;
}

// Stores the text as it is, without looking for the file; given twice, the option keeps the last
// value.
template <std::string Options::*field>
void setPath(Options& options, std::string_view, const std::string& value) {
  options.*field = value;
}

// A whole number within a range, which the refusal and the help name.
struct WholeNumber {
  // Optional, so that the later checks can tell a number that was typed from one left to its
  // default.
  std::optional<int> Options::*field;
  int low;
  int high;
  std::string_view noun;  // "a scale": "'0' is not a scale 1..16"
};

std::string rangeOf(const WholeNumber& number) {
  return std::to_string(number.low) + ".." + std::to_string(number.high);
}

template <const WholeNumber& number>
void setWholeNumber(Options& options, std::string_view flag, const std::string& value) {
  const std::optional<int> read = numberFromText<int>(value);
  // Both ends are allowed. With --scale, 16 passes, while 0 is below 1 and gives "--scale: '0' is
  // not a scale 1..16". Text that is no number is caught first, before the optional is read.
  if (!read || *read < number.low || *read > number.high) {
    throw refusal(flag, value, "is not " + std::string(number.noun) + " " + rangeOf(number));
  }
  options.*number.field = *read;
}

constexpr int kLargestScale = 16;
// These stand at namespace scope because setWholeNumber and rangeNote take them by reference as
// template arguments, which needs static storage.
constexpr WholeNumber kScale{&Options::scale, 1, kLargestScale, "a scale"};
constexpr WholeNumber kScene{&Options::scene, 1, kSceneCount, "a scene number"};
constexpr WholeNumber kCpuLevel{&Options::cpuLevel, 1, 3, "a level"};

void setClock(Options& options, std::string_view flag, const std::string& value) {
  options.clockSeconds = parseClockTime(value);
  if (!options.clockSeconds) throw refusal(flag, value, "is not a time HH:MM:SS");
}

void setCpuSoldier(Options& options, std::string_view flag, const std::string& value) {
  const std::optional<int> soldier = numberFromText<int>(value);
  // An empty optional differs from both 1 and 2, so this one test also refuses text that is no
  // number, and the line below reads only a 1 or a 2.
  if (soldier != 1 && soldier != 2) throw refusal(flag, value, "is not soldier 1 or 2");
  // Sets one entry and leaves the other alone, so --cpu 1 --cpu 2 marks both soldiers.
  options.cpuSoldiers[*soldier - 1] = true;
}

void setCpuName(Options& options, std::string_view flag, const std::string& value) {
  const std::string typed = toCodePage437(value);
  const auto count = [](const std::string& text, char c) {
    return std::count(text.begin(), text.end(), c);
  };
  // The cast matters where char is signed: the bytes of a non-ASCII letter would be negative
  // there, and so below ' ', and the name would be refused as control characters.
  const bool control = std::any_of(value.begin(), value.end(), [](char c) {
    return static_cast<unsigned char>(c) < ' ' || c == 127;
  });
  // Typed as a person types it: no character the keyboard lacks, and not the blank
  // that leaves the registration.
  if (control || value == " " || count(typed, '?') != count(value, '?')) {
    throw refusal(flag, value, "cannot be typed as a name");
  }
  // The converted text is what is kept, one code page 437 byte for each character, not the bytes
  // from the command line.
  options.cpuName = typed;
}

// One network game a run: a host draws its own code, the others name the room.
template <Options::Network network>
void setNetwork(Options& options, std::string_view flag, const std::string& value) {
  if (options.network != Options::Network::None) {
    throw OptionError("--host, --match, --join and --watch exclude each other");
  }
  options.network = network;
  options.relayUrl = value;
  // Of the network options only --host may come without a URL; parseOptions refuses an empty value
  // for the others. The empty relayUrl then means a relay run in this program.
  if (value.empty()) return;
  net::RelayAddress address;
  try {
    // Read here only to refuse a bad address at once, under the flag's name. Options keeps the
    // text, so whoever connects reads it again.
    address = net::readRelayAddress(value);
  } catch (const std::invalid_argument& error) {
    throw OptionError(std::string(flag) + ": " + error.what());
  }
  constexpr bool hosts = network == Options::Network::Host;
  if (hosts && !address.code.empty()) {
    throw refusal(flag, value, "names a room; a host draws its own code");
  }
  if (!hosts && address.code.empty()) {
    throw refusal(flag, value, "names no room (ws://HOST:PORT/CODE)");
  }
}

// A match is a host until a stranger's room is found.
void setMatch(Options& options, std::string_view flag, const std::string& value) {
  // Going through the host's setter gives a match the host's rules: no room in the URL, no second
  // network option and, in checkNetwork, no --cpu 2.
  setNetwork<Options::Network::Host>(options, flag, value);
  options.match = true;
}

// What the help adds to an option's text: the range of a number, or a default that
// lives elsewhere.
using HelpNote = std::string (*)();

template <const WholeNumber& number>
std::string rangeNote() {
  return " (" + rangeOf(number) + ")";
}
// Taken from a fresh PilotSettings, so the help follows when a default changes there.
std::string defaultNameNote() { return " (default " + PilotSettings{}.name + ")"; }
std::string defaultLevelNote() {
  return " (default " + std::to_string(PilotSettings{}.level) + ")";
}

// One row of the table. `valueName` steers the parsing as well as the help: empty means no value,
// a leading '[' a value that may be left out, and anything else a value that must be there.
struct KnownOption {
  std::string_view flag;
  std::string_view valueName;  // empty for an option without a value
  std::string_view help;
  Apply apply;
  HelpNote helpNote = nullptr;
};

// The help lists the options in this order.
constexpr KnownOption kKnownOptions[] = {
    {"--window", "", "play in a window instead of the full screen", setFlag<&Options::window>},
    {"--scale", "N", "draw each game pixel as N x N screen pixels", setWholeNumber<kScale>,
     rangeNote<kScale>},
    {"--mute", "", "start with the sound off (A brings it back)", setFlag<&Options::mute>},
    {"--record", "FILE", "write the run to FILE, to be replayed", setPath<&Options::recordPath>},
    {"--replay", "FILE", "play the recording FILE back (at full speed with --headless)",
     setPath<&Options::replayPath>},
    {"--headless", "", "no window and no waiting: keys come from the --script file",
     setFlag<&Options::headless>},
    {"--clock", "HH:MM:SS",
     "the time of day at start (default: local time; 12:00:00 under --headless)", setClock},
    {"--script", "FILE", "the key script of a --headless run", setPath<&Options::scriptPath>},
    {"--trace", "FILE", "write every tone, note and key to FILE (JSON Lines)",
     setPath<&Options::tracePath>},
    {"--screenshot", "FILE", "write the last screen to FILE as PNG",
     setPath<&Options::screenshotPath>},
    {"--scene", "N", "fight every sortie over scene N", setWholeNumber<kScene>, rangeNote<kScene>},
    {"--cpu", "N", "soldier N (1 or 2) is flown by the computer; give it twice for a demo",
     setCpuSoldier},
    {"--cpu-name", "NAME", "the name the computer types", setCpuName, defaultNameNote},
    {"--cpu-level", "L", "the computer's skill, 1..3", setWholeNumber<kCpuLevel>, defaultLevelNote},
    {"--host", "[URL]",
     "host a network game at the relay URL (ws://HOST:PORT); without one, run a relay here "
     "on port 7312",
     setNetwork<Options::Network::Host>},
    {"--match", "URL",
     "play someone now: a stranger's game at the relay URL (ws://HOST:PORT), else your own, "
     "the computer flying soldier 2 until someone comes",
     setMatch},
    {"--join", "URL", "join the network game at URL (ws://HOST:PORT/CODE)",
     setNetwork<Options::Network::Join>},
    {"--watch", "URL", "watch the network game at URL", setNetwork<Options::Network::Watch>},
    {"--ca", "FILE", "trust the certificate authorities in FILE (PEM) for a wss:// relay",
     setPath<&Options::caFile>},
    {"--help", "", "show this help and leave", setFlag<&Options::help>},
    {"--version", "", "show the version and leave", setFlag<&Options::version>},
};

// Matches the whole flag, so abbreviations are not found; null means unknown. The pointer leads
// into the static table and stays good.
const KnownOption* findOption(std::string_view flag) {
  for (const KnownOption& known : kKnownOptions) {
    if (known.flag == flag) return &known;
  }
  return nullptr;
}

void checkNetwork(const Options& options) {
  using Network = Options::Network;
  if (options.network == Network::None) {
    // Refused rather than ignored, since a run without a network has no relay whose certificate
    // could be checked.
    if (!options.caFile.empty()) throw OptionError("--ca is for --host, --join and --watch");
    return;
  }
  if (!options.replayPath.empty()) {
    throw OptionError("--replay plays a file; --host, --join and --watch play over the network");
  }
  if (options.network == Network::Host) {
    // cpuSoldiers counts from 0, so [1] is soldier 2. A host may still have the computer fly
    // soldier 1 and choose the scene and the clock, which is why this branch returns before the
    // checks below.
    if (options.cpuSoldiers[1]) throw OptionError("--host: soldier 2 is the guest, not --cpu 2");
    return;
  }
  // The host's stream brings the settings and every soldier's keys.
  if (options.scene || options.clockSeconds || options.mute || options.cpuSoldiers[0] ||
      options.cpuSoldiers[1]) {
    throw OptionError("--join and --watch take --scene, --clock, --mute and --cpu from the host");
  }
  if (options.network == Network::Watch && !options.scriptPath.empty()) {
    throw OptionError("--watch takes no --script: a watcher's keys do nothing");
  }
}

}  // namespace

// Takes exactly HH:MM:SS and gives seconds since midnight, or nullopt. "12:34:56" gives 43200 +
// 2040 + 56 = 45296; "7:05:00" is refused for its seven characters.
std::optional<double> parseClockTime(const std::string& text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  for (const std::size_t digit : {0, 1, 3, 4, 6, 7}) {
    if (text[digit] < '0' || text[digit] > '9') return std::nullopt;  // no "-0"
  }
  const std::string_view view(text);
  const auto hours = numberFromText<int>(view.substr(0, 2));
  const auto minutes = numberFromText<int>(view.substr(3, 2));
  const auto seconds = numberFromText<int>(view.substr(6, 2));
  if (!hours || !minutes || !seconds) return std::nullopt;
  // The last time accepted is 23:59:59, or 86399 seconds; 24:00:00 and a leap second's :60 are
  // refused.
  if (*hours < 0 || *hours > 23 || *minutes < 0 || *minutes > 59 || *seconds < 0 || *seconds > 59) {
    return std::nullopt;
  }
  return *hours * 3600.0 + *minutes * 60.0 + *seconds;
}

// An empty `allowed` admits every known option; otherwise an option outside it is refused with a
// list of those that may be used. The first error throws, so a caller never gets half-read
// options.
Options parseOptions(const std::vector<std::string>& arguments,
                     std::span<const std::string_view> allowed) {
  Options options;
  OptionReader reader(arguments);
  while (reader.next()) {
    const std::string flag(reader.flag());
    const KnownOption* known = flag.starts_with("--") ? findOption(flag) : nullptr;
    if (known == nullptr) {
      throw OptionError("unknown option '" + reader.argument() + "' (see --help)");
    }
    if (!allowed.empty() &&
        std::find(allowed.begin(), allowed.end(), known->flag) == allowed.end()) {
      std::string takes;
      for (const std::string_view each : allowed)
        takes += (takes.empty() ? "" : ", ") + std::string(each);
      throw OptionError(flag + " cannot be used here; only " + takes + " can");
    }
    // A value in brackets may be left out.
    const bool optionalValue = known->valueName.starts_with("[");
    // --host followed by no value lands here too, and its setter gets an empty string.
    if (known->valueName.empty() || (optionalValue && !reader.valueFollows())) {
      if (reader.hasAttachedValue()) throw OptionError(flag + " takes no value");
      known->apply(options, known->flag, {});
      continue;
    }
    const std::optional<std::string> value = reader.takeValue();
    // An empty value is refused because the checks below take an empty path as "not given": an
    // empty --record would otherwise be dropped silently.
    if (!value || value->empty()) {
      throw OptionError(flag + " needs a value " + std::string(known->valueName));
    }
    known->apply(options, known->flag, *value);
  }
  // Leaves before the checks between options, so --help works beside a combination they would
  // refuse. An unknown option or a bad value has already thrown by now.
  if (options.help || options.version) return options;
  if (!options.replayPath.empty()) {
    // A recording brings its own keys and settings.
    if (!options.scriptPath.empty() || !options.recordPath.empty() || options.scene ||
        options.clockSeconds || options.mute) {
      throw OptionError("--replay takes its keys, --scene, --clock and --mute from the recording");
    }
  } else if (options.headless && options.scriptPath.empty() &&
             options.network != Options::Network::Watch) {
    // A replay has its keys in the recording and a watcher's keys do nothing, so those two run
    // headless without a script; a headless host or guest needs one.
    throw OptionError("--headless needs --script FILE (or --replay FILE)");
  }
  if (!options.headless && !options.scriptPath.empty()) {
    throw OptionError("--script is read only with --headless");
  }
  const bool anyCpu = options.cpuSoldiers[0] || options.cpuSoldiers[1];
  // Both settings describe the computer's pilot and would have no effect without one.
  if (!anyCpu && (options.cpuLevel || options.cpuName)) {
    throw OptionError("--cpu-name and --cpu-level need --cpu 1 or --cpu 2");
  }
  if (anyCpu && !options.replayPath.empty()) {
    throw OptionError("--cpu and --replay exclude each other: a replay brings its keys");
  }
  if (options.headless && options.window) {
    throw OptionError("--window and --headless exclude each other");
  }
  // Runs after the --cpu checks and leans on them: it does not test cpuLevel or cpuName for a
  // guest, because without --cpu they were refused above, and --cpu itself is refused there.
  checkNetwork(options);
  return options;
}

std::string usageText() {
  std::string text =
      "Usage: zeva [OPTION]...\n"
      "ZEVA, a jet-fighter duel for two players at one keyboard.\n\n";
  for (const KnownOption& known : kKnownOptions) {
    std::string left = "  " + std::string(known.flag);
    if (!known.valueName.empty()) left += " " + std::string(known.valueName);
    // Pads to column 24 but keeps at least two spaces before the help text. "  --clock HH:MM:SS"
    // has 18 characters and grows to 24; a left part of 23 would grow to 25 and push its own text
    // one column right.
    left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
    text += left + std::string(known.help) + (known.helpNote ? known.helpNote() : "") + "\n";
  }
  text +=
      "\nKeys:\n"
      "  title              Enter: register the soldiers (a name, Enter, twice); Esc: leave\n"
      "  your turn          . and , move right and left; Up and Down climb and descend;\n"
      "                     Left and Right turn the nose; E raises a shield; Enter fires;\n"
      "                     R asks to restart; S sound off, A sound on; X history; Esc leave\n"
      "  after a sortie     Space: next sortie; R: restart; Esc: leave\n"
      "  helicopter attack  Space: end the announcement, then drop the bomb; Esc: leave\n"
      "  restart dialog     S: restart from the title; N: back to the battle\n"
      "  end menu           R: new battle; H: history; Esc: leave\n"
      "  anywhere           Alt+Enter or F11: full screen on and off; F12: screenshot\n";
  return text;
}

}  // namespace zeva
