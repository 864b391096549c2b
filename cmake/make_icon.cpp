// Draws the game's jet with the game's own drawing and writes it as a square PNG icon
// with a transparent sky, at each size asked for.
// Usage: make_icon SIZE FILE [SIZE FILE ...]
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "combat/jet.h"
#include "machine/machine.h"
#include "machine/palette.h"
#include "state/colour_roles.h"
#include "state/records.h"

namespace {

// Degrees, with screen y growing downwards: at -35 the sine is negative, so the nose lies above
// the centre and to its right.
constexpr float kClimbingRight = -35;
// The jet reaches this share of the icon's half-width from its centre.
constexpr float kJetShareOfHalf = 0.9f;

// The icon's pixels as colour indices; 0 (the sky) is transparent.
std::vector<std::uint8_t> drawIcon(int size) {
  // Each icon gets its own machine and screen, so a jet drawn for one size can't show in the next.
  zeva::HeadlessBackend backend;
  zeva::Machine machine(backend, 0);
  zeva::Screen& screen = machine.screen;
  screen.openScreen();
  // The largest icon, 256, reads columns and rows 112 to 367, well inside the area the game draws
  // on.
  const float centre = 240;
  // The nose lies this far from the centre: 115.2 pixels of 128 for size 256, 7.2 of 8 for size
  // 16.
  const float jetSize = static_cast<float>(size) / 2 * kJetShareOfHalf;
  zeva::Jet jet;
  jet.x = centre;
  jet.y = centre;
  jet.angle = kClimbingRight;
  jet.colour = static_cast<float>(zeva::role::jetColourOf(zeva::kSoldier1));
  zeva::drawJet(screen, jet, jetSize);
  std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * size);
  const int left = static_cast<int>(centre) - size / 2;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      icon[static_cast<std::size_t>(y) * size + x] =
          static_cast<std::uint8_t>(screen.pixelAt(left + x, left + y));
    }
  }
  return icon;
}

// False means that the file could not be opened, written or closed.
bool writeIcon(const std::vector<std::uint8_t>& icon, int size, const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in a later call by jumping back here, where setjmp then returns
  // nonzero.
  if (setjmp(png_jmpbuf(png))) {
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    // The casts keep the low 8 bits of each shift: 0xAA5500 gives 0xAA, 0x55 and 0x00.
    palette[i].red = static_cast<png_byte>(zeva::kPaletteRgb[i] >> 16);
    palette[i].green = static_cast<png_byte>(zeva::kPaletteRgb[i] >> 8);
    palette[i].blue = static_cast<png_byte>(zeva::kPaletteRgb[i]);
  }
  png_set_PLTE(png, info, palette, 16);
  // One alpha value covers index 0 alone; PNG treats palette entries without one as opaque.
  png_byte transparentSky = 0;
  png_set_tRNS(png, info, &transparentSky, 1, nullptr);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y)
    png_write_row(png, icon.data() + static_cast<std::size_t>(y) * size);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered bytes, so a full disk may show only here.
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's name counts too, so complete pairs make argc odd: 3 for one icon, 5 for two.
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: make_icon SIZE FILE [SIZE FILE ...]\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const int size = std::atoi(argv[i]);
    // The range is tested before anything is drawn, and text that atoi reads as 0 is refused. The
    // first failure ends the run; icons already written stay.
    if (size < 16 || size > 256 || !writeIcon(drawIcon(size), size, argv[i + 1])) {
      std::fprintf(stderr, "make_icon: cannot write %s at %s pixels\n", argv[i + 1], argv[i]);
      return 1;
    }
  }
  return 0;
}
