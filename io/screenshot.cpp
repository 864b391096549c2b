/*
 * Encodes a frame with libpng and turns failures to open, encode or flush the file into
 * std::runtime_error. The libpng calls sit in a helper that reports failure by returning false,
 * with the message left in a struct that the caller owns. The caller closes the file before it
 * throws.
 */
#include "io/screenshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace zeva {

namespace {

struct PngFailure {
  // This text stands when libpng returns null without having called the error handler.
  char message[256] = "unknown error";
};

// libpng requires that its error handler does not return. The message is copied first, cut to 255
// characters if longer, and the jump then lands at the setjmp in writeIndexedPng.
void onPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

// An empty handler replaces libpng's default one, which prints warnings to stderr.
void onPngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing here may own resources that need a
// destructor; the caller turns the failure into an exception.
bool writeIndexedPng(std::FILE* file, const Frame& frame, PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in a libpng call below returns here with a nonzero value, so this has to be set up
  // before those calls.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, Frame::kWidth, Frame::kHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[colour::kCount];
  for (int i = 0; i < colour::kCount; ++i) {
    // The cast keeps the low eight bits of each shift: 0xAA5500 gives red 0xAA, green 0x55 and
    // blue 0x00.
    palette[i].red = static_cast<png_byte>(frame.palette[i] >> 16);
    palette[i].green = static_cast<png_byte>(frame.palette[i] >> 8);
    palette[i].blue = static_cast<png_byte>(frame.palette[i]);
  }
  png_set_PLTE(png, info, palette, colour::kCount);
  png_write_info(png, info);
  for (int y = 0; y < Frame::kHeight; ++y) {
    png_write_row(png, frame.indices.data() + static_cast<std::size_t>(y) * Frame::kWidth);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void writeScreenshot(const Frame& frame, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
  PngFailure failure;
  const bool written = writeIndexedPng(file, frame, failure);
  // Flushing while the file is open brings out errors of buffered writes; ferror adds those of
  // earlier ones.
  const bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
  // Read before fclose, which may change errno.
  const int flushError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written) throw std::runtime_error("cannot write " + path + ": " + failure.message);
  if (!flushed || !closed) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(flushError));
  }
}

}  // namespace zeva
