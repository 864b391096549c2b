// The music-macro strings of playMusic: notes, octaves, lengths, tempo, articulation
// and mode, queued on the Speaker's one note queue.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "machine/errors.h"
#include "machine/speaker.h"

namespace zeva {

namespace {

// Hertz of C, C#, D, ... B in octave 6, the highest; lower octaves halve them.
constexpr std::array<int, 12> kOctaveSixHertz = {4186, 4435, 4699, 4978, 5274, 5588,
                                                 5920, 6272, 6645, 7040, 7459, 7902};
constexpr int kHighestOctave = 6;
constexpr int kLongestLength = 64;  // a 64th note
constexpr int kSlowestTempo = 32;
constexpr int kFastestTempo = 255;
constexpr int kHighestNoteNumber = 84;  // N: 7 octaves of 12, 0 is a rest
// A whole note at tempo 1 lasts this many units: 4 quarters of 60 s at 2048/1193182 s.
constexpr int kUnitsOfWholeNoteAtTempoOne = 96000;

// Semitone of each letter A..G above C.
constexpr std::array<int, 7> kLetterSemitone = {9, 11, 0, 2, 4, 5, 7};

// Octave 6 divided by 2^(6 - octave) by shifting, rounding on the last bit shifted out.
int noteHertz(int semitone, int octave) {
  const int hertz = kOctaveSixHertz[semitone];
  const int shift = kHighestOctave - octave;
  if (shift == 0) return hertz;
  return (hertz >> shift) + ((hertz >> (shift - 1)) & 1);
}

// Reads a music string one character at a time, skipping blanks, upper-casing letters.
class MusicReader {
 public:
  explicit MusicReader(std::string_view text) : text_(text) {}

  std::optional<char> peek() {
    skipBlanks();
    if (at_ >= text_.size()) return std::nullopt;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_])));
  }
  void skip() { ++at_; }
  bool take(char wanted) {
    if (peek() != wanted) return false;
    skip();
    return true;
  }
  std::optional<int> number() {
    std::optional<int> value;
    while (auto c = peek()) {
      if (*c < '0' || *c > '9') break;
      // Clamp runaway digit strings; anything this large is out of range anyway.
      value = std::min(value.value_or(0) * 10 + (*c - '0'), 100000);
      skip();
    }
    return value;
  }
  int numberIn(int lowest, int highest) {
    const auto value = number();
    if (!value || *value < lowest || *value > highest) throw IllegalFunctionCall();
    return *value;
  }
  int dots() {
    int count = 0;
    while (take('.')) ++count;
    return count;
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }
  std::string_view text_;
  std::size_t at_ = 0;
};

// A note named by its letter, with its sharp or flat, its own length if any and its dots.
struct LetterNote {
  int semitone;
  std::optional<int> length;
  int dots;
};

LetterNote readLetterNote(char letter, MusicReader& reader) {
  int semitone = kLetterSemitone[letter - 'A'];
  if (reader.take('+') || reader.take('#')) {
    // B+ and E+ do not exist; A+ is B-, G+ is A-.
    if (letter == 'B' || letter == 'E') throw IllegalFunctionCall();
    ++semitone;
  } else if (reader.take('-')) {
    if (letter == 'C' || letter == 'F') throw IllegalFunctionCall();
    --semitone;
  }
  const auto length = reader.number();
  if (length && (*length < 1 || *length > kLongestLength)) throw IllegalFunctionCall();
  return {semitone, length, reader.dots()};
}

// What an M command switches: the mode (MB, MF) or the articulation (MN, ML, MS).
struct MusicSwitch {
  std::optional<SoundMode> mode;
  std::optional<MusicState::Articulation> articulation;
};

MusicSwitch readSwitch(MusicReader& reader) {
  const auto what = reader.peek();
  reader.skip();
  if (what == 'B') return {SoundMode::Background, std::nullopt};
  if (what == 'F') return {SoundMode::Foreground, std::nullopt};
  if (what == 'N') return {std::nullopt, MusicState::Articulation::Normal};
  if (what == 'L') return {std::nullopt, MusicState::Articulation::Legato};
  if (what == 'S') return {std::nullopt, MusicState::Articulation::Staccato};
  throw IllegalFunctionCall();
}

}  // namespace

int Speaker::noteUnits(int length, int dots) const {
  int units = kUnitsOfWholeNoteAtTempoOne / (music_.tempo * length);
  for (int added = units / 2; dots > 0; --dots, added /= 2) units += added;
  return units;
}

void Speaker::playNote(int hertz, int units) {
  int sounding = units;
  int silent = 0;
  switch (music_.articulation) {
    case MusicState::Articulation::Normal:
      sounding = std::max(1, 7 * units / 8);
      silent = units / 8;
      break;
    case MusicState::Articulation::Staccato:
      sounding = std::max(1, 3 * units / 4);
      silent = units / 4;
      break;
    case MusicState::Articulation::Legato:
      break;
  }
  const double start = enqueue(hertz, sounding);
  if (observer_) observer_->onNote(start, hertz, sounding, mode_);
  if (silent > 0) playRest(silent);
}

void Speaker::playRest(int units) {
  const double start = enqueue(0, units);
  if (observer_) observer_->onRest(start, units, mode_);
}

void Speaker::playMusic(std::string_view commands, std::string_view referenced) {
  MusicReader reader(commands);
  while (const auto command = reader.peek()) {
    reader.skip();
    switch (*command) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        const LetterNote note = readLetterNote(*command, reader);
        playNote(noteHertz(note.semitone, music_.octave),
                 noteUnits(note.length.value_or(music_.length), note.dots));
        break;
      }
      case 'N': {
        const int number = reader.numberIn(0, kHighestNoteNumber);
        const int units = noteUnits(music_.length, reader.dots());
        if (number == 0) {
          playRest(units);
        } else {
          playNote(noteHertz((number - 1) % 12, (number - 1) / 12), units);
        }
        break;
      }
      case 'P': {
        const int length = reader.numberIn(1, kLongestLength);
        playRest(noteUnits(length, reader.dots()));
        break;
      }
      case 'O':
        music_.octave = reader.numberIn(0, kHighestOctave);
        break;
      case '>':
        music_.octave = std::min(music_.octave + 1, kHighestOctave);
        break;
      case '<':
        music_.octave = std::max(music_.octave - 1, 0);
        break;
      case 'L':
        music_.length = reader.numberIn(1, kLongestLength);
        break;
      case 'T':
        music_.tempo = reader.numberIn(kSlowestTempo, kFastestTempo);
        break;
      case 'M': {
        const MusicSwitch change = readSwitch(reader);
        if (change.mode) mode_ = *change.mode;
        if (change.articulation) music_.articulation = *change.articulation;
        break;
      }
      case 'X':
        if (referenced.empty()) throw IllegalFunctionCall();
        // The referenced tune has no reference of its own.
        playMusic(referenced, {});
        break;
      default:
        throw IllegalFunctionCall();
    }
  }
}

}  // namespace zeva
