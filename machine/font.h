#pragma once

namespace zeva {

// The 256 glyphs of the 8 x 16 code page 437 font, one byte per row, the leftmost
// pixel in the highest bit. Generated at build time from the console-data font.
extern const unsigned char kFontGlyphs[256][16];

}  // namespace zeva
