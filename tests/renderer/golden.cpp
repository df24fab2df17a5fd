/*
 * Keeps reference images as PNG files and compares fresh renderings with them. A comparison enters
 * through compareWithGolden: with gUpdateGoldens set it writes the rendering as the new reference
 * and compares nothing, otherwise it loads the reference through readPng and judges it by
 * maxChannelDifference. Writing and reading mirror each other, one turning each pixel word into R,
 * G, B, A bytes and the other turning them back, so pixel values survive the round trip. The flag
 * is global and has to be set before the first comparison it should affect.
 */
#include "golden.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kwm::raster::test {

bool gUpdateGoldens = false;

namespace {

// unique_ptr calls its deleter only for a pointer that is not null, so a failed fopen never
// reaches fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

std::string goldenPath(const std::string& name, const char* suffix) {
  return std::string(KWM_RASTER_GOLDENS) + "/" + name + suffix;
}

}  // namespace

bool writePng(const std::string& path, const Image& image) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in a later call by jumping back here, where setjmp then yields a
  // nonzero value. A missing info struct takes the same exit.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(static_cast<size_t>(image.width) * 4);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // PNG wants alpha last while the word has it on top: 0xFF203048 is written as the bytes 20
      // 30 48 FF.
      const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
      row[4 * x + 0] = static_cast<png_byte>(p >> 16);
      row[4 * x + 1] = static_cast<png_byte>(p >> 8);
      row[4 * x + 2] = static_cast<png_byte>(p);
      row[4 * x + 3] = static_cast<png_byte>(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool readPng(const std::string& path, Image* image) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // Other formats are refused, not converted, because the row buffer below has room for exactly
  // four bytes per pixel.
  if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  image->width = static_cast<int>(png_get_image_width(png, info));
  image->height = static_cast<int>(png_get_image_height(png, info));
  image->pixels.assign(static_cast<size_t>(image->width) * image->height, 0);
  std::vector<png_byte> row(static_cast<size_t>(image->width) * 4);
  for (int y = 0; y < image->height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < image->width; ++x) {
      image->pixels[static_cast<size_t>(y) * image->width + x] =
          (uint32_t{row[4 * x + 3]} << 24) | (uint32_t{row[4 * x + 0]} << 16) |
          (uint32_t{row[4 * x + 1]} << 8) | row[4 * x + 2];
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

int maxChannelDifference(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                             static_cast<int>((b.pixels[i] >> shift) & 0xFF));
      worst = std::max(worst, d);
    }
  }
  return worst;
}

std::string compareWithGolden(const std::string& name, const Image& actual, int tolerance) {
  const std::string path = goldenPath(name, ".png");
  if (gUpdateGoldens) {
    return writePng(path, actual) ? std::string() : "cannot write " + path;
  }
  Image golden;
  if (!readPng(path, &golden)) return "cannot read " + path + " (run with --update-goldens)";
  const int diff = maxChannelDifference(golden, actual);
  // A result of -1 means the sizes differ and must fail too, although it is below a tolerance of
  // 0.
  if (diff >= 0 && diff <= tolerance) return {};
  Image delta = actual;
  if (diff >= 0) {
    for (size_t i = 0; i < delta.pixels.size(); ++i) {
      // Alpha starts opaque and the loop stops short of it, since an alpha difference of zero
      // would make the picture invisible. Colours are scaled by 32, so 1 becomes 32 and 8 or more
      // reaches the cap of 255.
      uint32_t out = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = std::abs(static_cast<int>((golden.pixels[i] >> shift) & 0xFF) -
                               static_cast<int>((actual.pixels[i] >> shift) & 0xFF));
        out |= static_cast<uint32_t>(std::min(255, d * 32)) << shift;
      }
      delta.pixels[i] = out;
    }
  }
  writePng(goldenPath(name, ".actual.png"), actual);
  if (diff >= 0) writePng(goldenPath(name, ".diff.png"), delta);
  return diff < 0 ? name + ": size differs from the golden"
                  : name + ": differs by " + std::to_string(diff) + " (tolerance " +
                        std::to_string(tolerance) + "); see " + name + ".diff.png";
}

}  // namespace kwm::raster::test
