/*
 * Saves a drawn screen as a PNG, reads it back through libpng and compares size, format, palette
 * and pixels with the source. readPng copies what it finds into PngContents, so the checks run
 * after the file is closed. A second test covers the error for a path that cannot be opened.
 */
#include "io/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "machine/palette.h"
#include "machine/screen.h"

namespace zeva {
namespace {

struct PngContents {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;
};

PngContents readPng(const std::string& path) {
  PngContents contents;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("no file " + path);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where setjmp then returns nonzero; the
  // structures and the file have to be released before the throw.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw std::runtime_error("bad png " + path);
  }
  png_init_io(png, file);
  png_read_info(png, info);
  contents.width = png_get_image_width(png, info);
  contents.height = png_get_image_height(png, info);
  contents.bitDepth = png_get_bit_depth(png, info);
  contents.colourType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int entries = 0;
  png_get_PLTE(png, info, &palette, &entries);
  // The palette pointer refers to memory owned by the info structure, so the entries are copied
  // before that is destroyed.
  contents.palette.assign(palette, palette + entries);
  contents.pixels.resize(contents.width * contents.height);
  // Rows are packed with a stride of one byte per pixel, which fits an 8-bit indexed image without
  // interlacing.
  for (png_uint_32 y = 0; y < contents.height; ++y) {
    png_read_row(png, contents.pixels.data() + y * contents.width, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return contents;
}

TEST(Screenshot, IsAnIndexedPngOfTheScreenWithThePaletteInOrder) {
  Screen screen;
  // Sixteen bars of 40 columns fill the width of 640; colour 15 covers columns 600 to 639.
  for (int colour = 0; colour < 16; ++colour) {
    screen.drawLine(colour * 40, 0, colour * 40 + 39, 479, colour, LineKind::FilledBox);
  }
  // One odd pixel in the last corner, inside the bar of colour 15, reveals a flipped or shifted
  // image.
  screen.plot(639, 479, 12);
  const std::string path =
      (std::filesystem::temp_directory_path() / "zeva_screenshot_test.png").string();
  writeScreenshot(screen.frame(), path);

  const PngContents png = readPng(path);
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 480u);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  // This has to stop the test on failure, since the loop below indexes sixteen entries.
  ASSERT_EQ(png.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const unsigned rgb = png.palette[i].red << 16 | png.palette[i].green << 8 | png.palette[i].blue;
    EXPECT_EQ(rgb, kPaletteRgb[i]) << "colour " << i;
  }
  EXPECT_EQ(png.pixels, std::vector<std::uint8_t>(screen.pixels().begin(), screen.pixels().end()));
  std::filesystem::remove(path);
}

TEST(Screenshot, AFileThatCannotBeWrittenNamesTheFile) {
  Screen screen;
  const std::string path = "/nonexistent-directory/shot.png";
  try {
    writeScreenshot(screen.frame(), path);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace zeva
