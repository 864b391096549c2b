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

enum class OptionName {
  Window,
  Scale,
  Mute,
  Record,
  Replay,
  Headless,
  Clock,
  Script,
  Trace,
  Screenshot,
  Scene,
  Cpu,
  CpuName,
  CpuLevel,
  Host,
  Match,
  Join,
  Watch,
  Ca,
  Help,
  Version
};

struct KnownOption {
  OptionName name;
  std::string_view flag;
  std::string_view valueName;  // empty for an option without a value
  std::string_view help;
};

constexpr KnownOption kKnownOptions[] = {
    {OptionName::Window, "--window", "", "play in a window instead of the full screen"},
    {OptionName::Scale, "--scale", "N", "draw each game pixel as N x N screen pixels"},
    {OptionName::Mute, "--mute", "", "start with the sound off (A brings it back)"},
    {OptionName::Record, "--record", "FILE", "write the run to FILE, to be replayed"},
    {OptionName::Replay, "--replay", "FILE",
     "play the recording FILE back (at full speed with --headless)"},
    {OptionName::Headless, "--headless", "",
     "no window and no waiting: keys come from the --script file"},
    {OptionName::Clock, "--clock", "HH:MM:SS",
     "the time of day at start (default: local time; 12:00:00 under --headless)"},
    {OptionName::Script, "--script", "FILE", "the key script of a --headless run"},
    {OptionName::Trace, "--trace", "FILE", "write every tone, note and key to FILE (JSON Lines)"},
    {OptionName::Screenshot, "--screenshot", "FILE", "write the last screen to FILE as PNG"},
    {OptionName::Scene, "--scene", "N", "fight every sortie over scene N"},
    {OptionName::Cpu, "--cpu", "N",
     "soldier N (1 or 2) is flown by the computer; give it twice for a demo"},
    {OptionName::CpuName, "--cpu-name", "NAME", "the name the computer types"},
    {OptionName::CpuLevel, "--cpu-level", "L", "the computer's skill, 1..3"},
    {OptionName::Host, "--host", "[URL]",
     "host a network game at the relay URL (ws://HOST:PORT); without one, run a relay here "
     "on port 7312"},
    {OptionName::Match, "--match", "URL",
     "play someone now: a stranger's game at the relay URL (ws://HOST:PORT), else your own, "
     "the computer flying soldier 2 until someone comes"},
    {OptionName::Join, "--join", "URL", "join the network game at URL (ws://HOST:PORT/CODE)"},
    {OptionName::Watch, "--watch", "URL", "watch the network game at URL"},
    {OptionName::Ca, "--ca", "FILE",
     "trust the certificate authorities in FILE (PEM) for a wss:// relay"},
    {OptionName::Help, "--help", "", "show this help and leave"},
    {OptionName::Version, "--version", "", "show the version and leave"},
};

constexpr int kLargestScale = 16;

// The range a number option takes, named in its help and in its refusal.
std::string rangeOf(OptionName name) {
  if (name == OptionName::Scale) return "1.." + std::to_string(kLargestScale);
  if (name == OptionName::Scene) return "1.." + std::to_string(kSceneCount);
  return {};
}

const KnownOption* findOption(std::string_view flag) {
  for (const KnownOption& known : kKnownOptions) {
    if (known.flag == flag) return &known;
  }
  return nullptr;
}

void apply(Options& options, const KnownOption& known, const std::string& value) {
  const std::string flag(known.flag);
  switch (known.name) {
    case OptionName::Window:
      options.window = true;
      break;
    case OptionName::Scale:
      options.scale = numberFromText<int>(value);
      if (!options.scale || *options.scale < 1 || *options.scale > kLargestScale) {
        throw OptionError(flag + ": '" + value + "' is not a scale " + rangeOf(known.name));
      }
      break;
    case OptionName::Mute:
      options.mute = true;
      break;
    case OptionName::Record:
      options.recordPath = value;
      break;
    case OptionName::Replay:
      options.replayPath = value;
      break;
    case OptionName::Headless:
      options.headless = true;
      break;
    case OptionName::Clock:
      options.clockSeconds = parseClockTime(value);
      if (!options.clockSeconds) {
        throw OptionError(flag + ": '" + value + "' is not a time HH:MM:SS");
      }
      break;
    case OptionName::Script:
      options.scriptPath = value;
      break;
    case OptionName::Trace:
      options.tracePath = value;
      break;
    case OptionName::Screenshot:
      options.screenshotPath = value;
      break;
    case OptionName::Scene:
      options.scene = numberFromText<int>(value);
      if (!options.scene || *options.scene < 1 || *options.scene > kSceneCount) {
        throw OptionError(flag + ": '" + value + "' is not a scene number " + rangeOf(known.name));
      }
      break;
    case OptionName::Cpu: {
      const std::optional<int> soldier = numberFromText<int>(value);
      if (soldier != 1 && soldier != 2)
        throw OptionError(flag + ": '" + value + "' is not soldier 1 or 2");
      options.cpuSoldiers[*soldier - 1] = true;
      break;
    }
    case OptionName::CpuName: {
      const std::string typed = toCodePage437(value);
      const auto count = [](const std::string& text, char c) {
        return std::count(text.begin(), text.end(), c);
      };
      const bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) < ' ' || c == 127;
      });
      // Typed as a person types it: no character the keyboard lacks, and not the blank
      // that leaves the registration.
      if (control || value == " " || count(typed, '?') != count(value, '?')) {
        throw OptionError(flag + ": '" + value + "' cannot be typed as a name");
      }
      options.cpuName = typed;
      break;
    }
    case OptionName::CpuLevel: {
      const std::optional<int> level = numberFromText<int>(value);
      if (!level || *level < 1 || *level > 3)
        throw OptionError(flag + ": '" + value + "' is not a level 1..3");
      options.cpuLevel = *level;
      break;
    }
    case OptionName::Host:
    case OptionName::Match:
    case OptionName::Join:
    case OptionName::Watch: {
      if (options.network != Options::Network::None) {
        throw OptionError("--host, --match, --join and --watch exclude each other");
      }
      // A match is a host until a stranger's room is found.
      const bool hostsFirst = known.name == OptionName::Host || known.name == OptionName::Match;
      options.match = known.name == OptionName::Match;
      options.network = hostsFirst                       ? Options::Network::Host
                        : known.name == OptionName::Join ? Options::Network::Join
                                                         : Options::Network::Watch;
      options.relayUrl = value;
      if (value.empty()) break;
      net::RelayAddress address;
      try {
        address = net::readRelayAddress(value);
      } catch (const std::invalid_argument& error) {
        throw OptionError(flag + ": " + error.what());
      }
      if (hostsFirst && !address.code.empty()) {
        throw OptionError(flag + ": '" + value + "' names a room; a host draws its own code");
      }
      if (!hostsFirst && address.code.empty()) {
        throw OptionError(flag + ": '" + value + "' names no room (ws://HOST:PORT/CODE)");
      }
      break;
    }
    case OptionName::Ca:
      options.caFile = value;
      break;
    case OptionName::Help:
      options.help = true;
      break;
    case OptionName::Version:
      options.version = true;
      break;
  }
}

// The default of an option whose default lives elsewhere, for the help text.
std::string defaultOf(OptionName name) {
  const PilotSettings pilot;
  if (name == OptionName::CpuName) return pilot.name;
  if (name == OptionName::CpuLevel) return std::to_string(pilot.level);
  return {};
}

void checkNetwork(const Options& options) {
  using Network = Options::Network;
  if (options.network == Network::None) {
    if (!options.caFile.empty()) throw OptionError("--ca is for --host, --join and --watch");
    return;
  }
  if (!options.replayPath.empty()) {
    throw OptionError("--replay plays a file; --host, --join and --watch play over the network");
  }
  if (options.network == Network::Host) {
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
  if (*hours < 0 || *hours > 23 || *minutes < 0 || *minutes > 59 || *seconds < 0 || *seconds > 59) {
    return std::nullopt;
  }
  return *hours * 3600.0 + *minutes * 60.0 + *seconds;
}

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
    if (known->valueName.empty() || (optionalValue && !reader.valueFollows())) {
      if (reader.hasAttachedValue()) throw OptionError(flag + " takes no value");
      apply(options, *known, {});
      continue;
    }
    const std::optional<std::string> value = reader.takeValue();
    if (!value || value->empty()) {
      throw OptionError(flag + " needs a value " + std::string(known->valueName));
    }
    apply(options, *known, *value);
  }
  if (options.help || options.version) return options;
  if (!options.replayPath.empty()) {
    // A recording brings its own keys and settings.
    if (!options.scriptPath.empty() || !options.recordPath.empty() || options.scene ||
        options.clockSeconds || options.mute) {
      throw OptionError("--replay takes its keys, --scene, --clock and --mute from the recording");
    }
  } else if (options.headless && options.scriptPath.empty() &&
             options.network != Options::Network::Watch) {
    throw OptionError("--headless needs --script FILE (or --replay FILE)");
  }
  if (!options.headless && !options.scriptPath.empty()) {
    throw OptionError("--script is read only with --headless");
  }
  const bool anyCpu = options.cpuSoldiers[0] || options.cpuSoldiers[1];
  if (!anyCpu && (options.cpuLevel || options.cpuName)) {
    throw OptionError("--cpu-name and --cpu-level need --cpu 1 or --cpu 2");
  }
  if (anyCpu && !options.replayPath.empty()) {
    throw OptionError("--cpu and --replay exclude each other: a replay brings its keys");
  }
  if (options.headless && options.window) {
    throw OptionError("--window and --headless exclude each other");
  }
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
    left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
    const std::string range = rangeOf(known.name);
    const std::string byDefault = defaultOf(known.name);
    text += left + std::string(known.help) + (range.empty() ? "" : " (" + range + ")") +
            (byDefault.empty() ? "" : " (default " + byDefault + ")") + "\n";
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
