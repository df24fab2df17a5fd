/*
 * Builds small PNG files in memory with libpng's writer and decodes PNG bytes to BGRA with its
 * simplified reader. encodePng draws its samples from a seeded generator while encodeRgba takes
 * them from the caller; both lay them out as packed rows, top first, and pass them to write, the
 * one place that drives the writer. The draws follow a fixed order, rows, then palette colours,
 * then palette alphas, so changing that order changes the files made from a given spec.
 */
#include "png_fixtures.h"

#include <png.h>

namespace kwm::pngtest {
namespace {

struct Random {
  uint32_t state;
  // The state wraps modulo 2^32. The top byte is returned because the low bits of such a generator
  // repeat after short periods.
  uint8_t next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  }
};

int channelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

void appendBytes(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flush, but given a null function libpng would use its own, which treats the io
// pointer as a FILE.
void flushNothing(png_structp) {}

// The sample value of channel c of pixel x in a packed row.
unsigned sampleAt(const uint8_t* row, int x, int c, int channels, int depth) {
  // Counts in bits from the row's start, the leftmost pixel being in a byte's highest bits. At
  // depth 2 with one channel, x = 5 starts at bit 10: byte 1, 2 bits from its top, so the shift is
  // 8 - 2 - 2 = 4 and the mask 3. A 16-bit sample has its high byte first.
  const size_t bit = (static_cast<size_t>(x) * channels + c) * depth;
  if (depth == 16) return (row[bit / 8] << 8) | row[bit / 8 + 1];
  if (depth == 8) return row[bit / 8];
  const unsigned shift = 8 - depth - bit % 8;
  return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

Bytes write(const PngSpec& spec, std::vector<Bytes>& rows, const std::vector<png_color>& palette,
            const std::vector<png_byte>& paletteAlpha, const png_color_16* key) {
  Bytes out;
  // No jump buffer: a fixture libpng refuses to write aborts the test run.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, &appendBytes, &flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
               spec.bitDepth, spec.colourType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // The palette and transparency must be set before png_write_info, which writes the chunks that
  // stand ahead of the image data.
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!paletteAlpha.empty())
    png_set_tRNS(png, info, paletteAlpha.data(), static_cast<int>(paletteAlpha.size()), nullptr);
  if (key) png_set_tRNS(png, info, nullptr, 0, key);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows) pointers.push_back(row.data());
  if (spec.interlaced) png_set_interlace_handling(png);
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace

Bytes encodePng(const PngSpec& spec) {
  Random random{spec.seed * 2654435761u + 7};
  const int channels = channelsOf(spec.colourType);
  // Rounded up to whole bytes: 13 pixels of 1 bit need (13 + 7) / 8 = 2.
  const size_t rowBytes = (static_cast<size_t>(spec.width) * channels * spec.bitDepth + 7) / 8;
  const bool hasAlpha = spec.colourType & PNG_COLOR_MASK_ALPHA;
  std::vector<Bytes> rows(static_cast<size_t>(spec.height), Bytes(rowBytes));
  for (Bytes& row : rows) {
    for (uint8_t& b : row) b = random.next();
    if (hasAlpha && spec.opaqueAlpha) {
      // The alpha channel's bytes of every pixel.
      const int sampleBytes = spec.bitDepth / 8;
      // For x = 1 in 16-bit RGBA the alpha starts at (1 * 4 + 3) * 2 = 14 and fills bytes 14 and
      // 15.
      for (int x = 0; x < spec.width; ++x)
        for (int k = 0; k < sampleBytes; ++k)
          row[(static_cast<size_t>(x) * channels + channels - 1) * sampleBytes + k] = 0xFF;
    }
  }

  std::vector<png_color> palette;
  std::vector<png_byte> paletteAlpha;
  png_color_16 key{};
  bool useKey = false;
  if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
    // One entry for each value an index can take, so random samples never point outside the
    // palette.
    palette.resize(size_t{1} << spec.bitDepth);
    // Braced initialisers are evaluated left to right, so red, green and blue are drawn in the
    // same order with every compiler.
    for (png_color& c : palette) c = {random.next(), random.next(), random.next()};
    if (spec.transparency) {
      paletteAlpha.resize(palette.size());
      for (png_byte& a : paletteAlpha) a = spec.opaqueAlpha ? 255 : random.next();
    }
  } else if (spec.transparency && !hasAlpha) {
    // Taking the key from the first pixel ensures that at least one pixel matches it. PNG allows
    // no tRNS chunk beside a full alpha channel, hence the test of hasAlpha.
    useKey = true;
    const uint8_t* first = rows[0].data();
    if (spec.colourType == PNG_COLOR_TYPE_GRAY) {
      key.gray = static_cast<png_uint_16>(sampleAt(first, 0, 0, 1, spec.bitDepth));
    } else {
      key.red = static_cast<png_uint_16>(sampleAt(first, 0, 0, 3, spec.bitDepth));
      key.green = static_cast<png_uint_16>(sampleAt(first, 0, 1, 3, spec.bitDepth));
      key.blue = static_cast<png_uint_16>(sampleAt(first, 0, 2, 3, spec.bitDepth));
    }
  }
  return write(spec, rows, palette, paletteAlpha, useKey ? &key : nullptr);
}

Bytes encodeRgba(int width, int height, const std::vector<uint8_t>& rgba) {
  PngSpec spec;
  spec.width = width;
  spec.height = height;
  spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  std::vector<Bytes> rows;
  for (int y = 0; y < height; ++y) {
    const auto* start = rgba.data() + static_cast<size_t>(y) * width * 4;
    rows.emplace_back(start, start + static_cast<size_t>(width) * 4);
  }
  return write(spec, rows, {}, {}, nullptr);
}

Reference referenceDecode(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Without a gamma chunk 16-bit samples count as sRGB, as 8-bit ones do,
  // rather than linear: the file's values, scaled, as our decoder takes them.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  image.format = PNG_FORMAT_BGRA;
  Reference out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.bgra.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows packed without gaps, top row first. The output keeps its alpha,
  // so no background colour is passed.
  if (!png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return out;
}

std::vector<std::pair<std::string, Bytes>> fixtureSet() {
  std::vector<std::pair<std::string, Bytes>> set;
  struct Named {
    const char* name;
    PngSpec spec;
  };
  const Named named[] = {
      {"rgb8.png", {5, 3, PNG_COLOR_TYPE_RGB, 8}},
      {"rgba8.png", {5, 3, PNG_COLOR_TYPE_RGB_ALPHA, 8}},
      {"palette4_trns.png", {7, 4, PNG_COLOR_TYPE_PALETTE, 4, false, true}},
      {"grey2.png", {9, 2, PNG_COLOR_TYPE_GRAY, 2}},
      {"grey_alpha8.png", {4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8}},
      {"rgb16_interlaced.png", {11, 9, PNG_COLOR_TYPE_RGB, 16, true}},
      {"rgba16.png", {3, 5, PNG_COLOR_TYPE_RGB_ALPHA, 16}},
  };
  for (const Named& n : named) set.emplace_back(n.name, encodePng(n.spec));
  return set;
}

}  // namespace kwm::pngtest
