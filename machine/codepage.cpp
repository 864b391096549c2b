/*
 * Translates text between UTF-8 and code page 437 from one table indexed by byte, whose inverse is
 * built on first use. On the way to code page 437, characters are decoded one at a time and
 * combining marks dropped; the rest are looked up, then reduced to a base letter, and at last
 * replaced by '?'. Malformed UTF-8 also ends as '?', so a conversion yields text instead of an
 * error. The way back is a plain table lookup.
 */
#include "machine/codepage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace zeva {
namespace {

// The character each code page 437 byte shows on screen. The control codes 1 to 31 and
// 127 show their graphic characters (smileys, arrows, the house); 0 stays U+0000.
constexpr std::array<char32_t, 256> kUnicodeOf = {
    // 0x00
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190,
    0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20 - 0x7E are ASCII
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E,
    0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588,
    0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

// Base letters of the accented Latin letters from U+00C0 and from U+0100, for those that
// code page 437 lacks; '?' where there is no letter to fall back to.
constexpr std::u32string_view kLatin1Letters =
    U"AAAAAAACEEEEIIIIDNOOOOO?OUUUUY?saaaaaaaceeeeiiiidnooooo?ouuuuy?y";
constexpr std::u32string_view kLatinExtendedLetters =
    U"AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLlLlLlNnNnNnn??OoOoOo??RrRrRr"
    U"SsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
// The letters are found by their offset, so one missing character would shift all that follow. The
// sizes also keep the index in baseLetter within bounds: 0x40 letters from U+00C0, 0x80 from
// U+0100.
static_assert(kLatin1Letters.size() == 0x40);
static_assert(kLatinExtendedLetters.size() == 0x80);

constexpr char32_t kReplacement = U'?';

bool isCombiningMark(char32_t codePoint) { return codePoint >= 0x0300 && codePoint <= 0x036F; }

const std::unordered_map<char32_t, unsigned char>& codeOfCharacter() {
  // The lambda runs once, at the first call, and inverts the table: byte 0x82 shows U+00E9, so
  // U+00E9 maps to 0x82.
  static const std::unordered_map<char32_t, unsigned char> table = [] {
    std::unordered_map<char32_t, unsigned char> codes;
    for (int code = 0; code < 256; ++code) codes.emplace(kUnicodeOf[code], code);
    return codes;
  }();
  return table;
}

char32_t baseLetter(char32_t codePoint) {
  // U+00E3, an a with tilde, has offset 0x23 and gives 'a'. The multiplication sign U+00D7 has
  // offset 0x17 and gives '?'.
  if (codePoint >= 0x00C0 && codePoint < 0x0100) return kLatin1Letters[codePoint - 0x00C0];
  if (codePoint >= 0x0100 && codePoint < 0x0180) return kLatinExtendedLetters[codePoint - 0x0100];
  return kReplacement;
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the UTF-8 character at position, moving position past it.
char32_t nextCodePoint(std::string_view text, std::size_t& position) {
  return decodeUtf8(text, position).value_or(kReplacement);
}

void appendUtf8(std::string& out, char32_t codePoint) {
  // Three lengths are enough because the table holds nothing above U+FFFF. The full block U+2588
  // takes the last branch and becomes E2 96 88.
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& position) {
  // The caller must pass a position inside the text. The lead byte is consumed even when it is
  // invalid, so a loop over the text moves on with each call.
  const unsigned char lead = static_cast<unsigned char>(text[position++]);
  if (lead < 0x80) return lead;
  int length = 0;
  char32_t codePoint = 0;
  unsigned char lowest = 0x80;
  unsigned char highest = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of characters below 0x80.
  // They fail in the last branch, as do stray continuation bytes and leads above F4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) lowest = 0xA0;   // no overlong forms
    if (lead == 0xED) highest = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    // For four bytes the limits on the second byte exclude overlong forms below U+10000 and, after
    // F4, values above U+10FFFF.
    if (lead == 0xF0) lowest = 0x90;
    if (lead == 0xF4) highest = 0x8F;
  } else {
    return std::nullopt;
  }
  for (int i = 1; i < length; ++i) {
    if (position >= text.size()) return std::nullopt;
    const unsigned char byte = static_cast<unsigned char>(text[position]);
    // The narrowed range applies to the second byte only. A byte that does not fit is not
    // consumed, so it is read again as the start of the next character: C3 41 fails once and then
    // yields 'A'.
    if (!isContinuation(byte) || (i == 1 && (byte < lowest || byte > highest))) {
      return std::nullopt;
    }
    // Each continuation byte adds six bits. For C3 A9 the lead leaves 3, shifted to 0xC0, and 0x29
    // joins it to make 0xE9.
    codePoint = (codePoint << 6) | (byte & 0x3F);
    ++position;
  }
  return codePoint;
}

unsigned char codePointToCodePage437(char32_t codePoint) {
  // Codes below 0x80 must bypass the lookup: the table lists the graphic characters of the control
  // codes, so a line feed would not be found in it.
  if (codePoint < 0x80) return static_cast<unsigned char>(codePoint);
  const auto& codes = codeOfCharacter();
  if (const auto found = codes.find(codePoint); found != codes.end()) return found->second;
  const char32_t base = baseLetter(codePoint);
  // 0 tells the caller that nothing fits, neither the character nor a base letter.
  return base == kReplacement ? 0 : static_cast<unsigned char>(base);
}

std::u32string codePointsOf(std::string_view utf8) {
  std::u32string codePoints;
  std::size_t position = 0;
  while (position < utf8.size()) codePoints += nextCodePoint(utf8, position);
  return codePoints;
}

std::string toCodePage437(std::string_view utf8) {
  std::string out;
  // Enough for the whole result, since each character takes at least one byte of input and gives
  // at most one of output.
  out.reserve(utf8.size());
  std::size_t position = 0;
  while (position < utf8.size()) {
    const char32_t codePoint = nextCodePoint(utf8, position);
    // A decomposed accent follows its letter, which already stands for both.
    if (isCombiningMark(codePoint)) continue;
    const unsigned char code = codePointToCodePage437(codePoint);
    // A 0 can also be the true code of U+0000, so the character itself is checked before '?' is
    // put in.
    out += static_cast<char>(code == 0 && codePoint != 0 ? '?' : code);
  }
  return out;
}

std::string fromCodePage437(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  // Plain char may be signed, and without the cast bytes from 0x80 up could become negative
  // indexes. Control codes come out as their graphic characters: byte 10 gives U+25D9, not a line
  // feed.
  for (const char byte : cp437) appendUtf8(out, kUnicodeOf[static_cast<unsigned char>(byte)]);
  return out;
}

}  // namespace zeva
