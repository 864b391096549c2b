// Build tool: reads a PSF1 font (gzip-compressed) with 256 glyphs of 8 x 16 pixels and
// writes them as a C++ table for platform/font.h.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_font_table FONT.psf.gz OUTPUT.cpp\n");
    return 2;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (!in) {
    std::fprintf(stderr, "make_font_table: cannot read %s (install Debian's console-data)\n",
                 argv[1]);
    return 1;
  }
  std::vector<unsigned char> data;
  unsigned char chunk[4096];
  int got;
  while ((got = gzread(in, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + got);
  gzclose(in);
  const int glyphCount = 256, height = 16;
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04 || data[3] != height ||
      data.size() < 4u + glyphCount * height) {
    std::fprintf(stderr, "make_font_table: %s is not a PSF1 8x16 font\n", argv[1]);
    return 1;
  }
  std::ofstream out(argv[2]);
  if (!out) {
    std::fprintf(stderr, "make_font_table: cannot write %s\n", argv[2]);
    return 1;
  }
  out << "// Generated from " << argv[1] << "; do not edit.\n"
      << "#include \"machine/font.h\"\n\nnamespace zeva {\n\n"
      << "const unsigned char kFontGlyphs[256][16] = {\n";
  for (int glyph = 0; glyph < glyphCount; ++glyph) {
    out << "    {";
    for (int row = 0; row < height; ++row) {
      out << static_cast<int>(data[4 + glyph * height + row]) << (row + 1 < height ? "," : "");
    }
    out << "},\n";
  }
  out << "};\n\n}  // namespace zeva\n";
  return out ? 0 : 1;
}
