// The picture decoders: every PNG colour type and depth against libpng's
// simplified API, the stored row order, refusals, and JPEG by exclusion.

#include "images/picture_decoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "jpeg/dib_pixels.h"
#include "jpeg_fixtures.h"
#include "png_fixtures.h"

namespace kwm::images {
namespace {

using pngtest::Bytes;
using pngtest::PngSpec;

// The reference's rows in the store's order: the picture's bottom row first.
std::vector<uint8_t> bottomUp(const pngtest::Reference& ref) {
  // The copy starts at full size and each memcpy fills one whole row: with height 3, row 0 lands
  // at offset 2 * stride and row 2 at 0.
  std::vector<uint8_t> flipped(ref.bgra.size());
  const size_t stride = static_cast<size_t>(ref.width) * 4;
  for (int y = 0; y < ref.height; ++y)
    std::memcpy(&flipped[static_cast<size_t>(ref.height - 1 - y) * stride], &ref.bgra[y * stride], stride);
  return flipped;
}

// One file to encode and the sourceFormat its decoding must report. That value is the file's own
// bits per pixel, channels times bit depth, not the 32 bits of the output: 16-bit grey with alpha
// gives 2 * 16 = 32, a 4-bit palette gives 4.
struct PngCase {
  const char* name;
  PngSpec spec;
  int32_t sourceFormat;
};

class PngAgainstLibpng : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngAgainstLibpng, DecodesAsTheSimplifiedApi) {
  const PngCase& c = GetParam();
  const Bytes file = pngtest::encodePng(c.spec);
  // An interlaced file is held against its non-interlaced twin (the same
  // samples): the simplified API reads 16-bit Adam7 files as linear light even
  // when told they are sRGB, and so converts their samples.
  PngSpec twin = c.spec;
  // Only the interlace flag changes. The samples depend on the seed, size, colour type and depth,
  // so both files hold the same picture.
  twin.interlaced = false;
  const pngtest::Reference ref = pngtest::referenceDecode(pngtest::encodePng(twin));
  // A failed reference decode returns width 0, so the test stops here instead of comparing against
  // an empty picture.
  ASSERT_EQ(ref.width, c.spec.width);
  // Up to 8 bits the reference can read the interlaced file as it stands, which checks that the
  // twin really shows the same pixels.
  if (c.spec.interlaced && c.spec.bitDepth <= 8) {
    EXPECT_EQ(pngtest::referenceDecode(file).bgra, ref.bgra);
  }

  DecodedPicture out;
  ASSERT_TRUE(decodePng(file, out));
  EXPECT_EQ(out.width, c.spec.width);
  EXPECT_EQ(out.height, c.spec.height);
  EXPECT_EQ(out.sourceFormat, c.sourceFormat);
  EXPECT_EQ(out.bgra, bottomUp(ref));
}

constexpr int kGrey = PNG_COLOR_TYPE_GRAY;
constexpr int kRgb = PNG_COLOR_TYPE_RGB;
constexpr int kPalette = PNG_COLOR_TYPE_PALETTE;
constexpr int kGreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
constexpr int kRgba = PNG_COLOR_TYPE_RGB_ALPHA;

// The spec's fields are positional: width, height, colour type, bit depth, interlaced,
// transparency. Some widths leave the last byte of a packed row part full: 13 pixels at 1 bit take
// 2 bytes with 3 bits unused. The name ends up in the test's name, so it must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PngAgainstLibpng,
    ::testing::Values(
        PngCase{"rgb8", {7, 5, kRgb, 8}, 24}, PngCase{"rgba8", {7, 5, kRgba, 8}, 32},
        PngCase{"rgb8_key", {6, 4, kRgb, 8, false, true}, 24}, PngCase{"rgb16", {5, 3, kRgb, 16}, 48},
        PngCase{"rgba16", {5, 3, kRgba, 16}, 64}, PngCase{"rgb16_key", {5, 3, kRgb, 16, false, true}, 48},
        PngCase{"palette1", {13, 3, kPalette, 1}, 1}, PngCase{"palette2", {11, 3, kPalette, 2}, 2},
        PngCase{"palette4", {9, 4, kPalette, 4}, 4}, PngCase{"palette8", {8, 8, kPalette, 8}, 8},
        PngCase{"palette8_trns", {8, 8, kPalette, 8, false, true}, 8},
        PngCase{"palette2_trns", {5, 5, kPalette, 2, false, true}, 2}, PngCase{"grey1", {17, 2, kGrey, 1}, 1},
        PngCase{"grey2", {9, 2, kGrey, 2}, 2}, PngCase{"grey4", {5, 3, kGrey, 4}, 4},
        PngCase{"grey8", {6, 6, kGrey, 8}, 8}, PngCase{"grey16", {4, 4, kGrey, 16}, 16},
        PngCase{"grey8_key", {6, 6, kGrey, 8, false, true}, 8},
        PngCase{"grey_alpha8", {6, 4, kGreyAlpha, 8}, 16},
        PngCase{"grey_alpha16", {6, 4, kGreyAlpha, 16}, 32},
        PngCase{"rgb8_interlaced", {13, 11, kRgb, 8, true}, 24},
        PngCase{"rgba8_interlaced", {9, 10, kRgba, 8, true}, 32},
        PngCase{"palette4_interlaced", {10, 9, kPalette, 4, true, true}, 4},
        PngCase{"grey_alpha16_interlaced", {7, 7, kGreyAlpha, 16, true}, 32},
        PngCase{"rgb16_interlaced", {7, 7, kRgb, 16, true}, 48},
        PngCase{"grey16_interlaced", {7, 7, kGrey, 16, true}, 16},
        PngCase{"rgba16_interlaced", {7, 7, kRgba, 16, true}, 64},
        PngCase{"grey_alpha8_interlaced", {7, 7, kGreyAlpha, 8, true}, 16},
        // Smaller than the first Adam7 pass's 8 x 8 tile.
        PngCase{"rgb8_interlaced_1x1", {1, 1, kRgb, 8, true}, 24}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PngDecode, TheFirstFileRowIsStoredLast) {
  // 3 x 2: the top row red, green, blue; the bottom row black, grey, white.
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0,   255, 0,   255, 0,   0,   255, 255,
                                     0,   0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255};
  DecodedPicture out;
  ASSERT_TRUE(decodePng(pngtest::encodeRgba(3, 2, rgba), out));
  // Each pixel also turns from RGBA to BGRA: red goes in as 255, 0, 0, 255 and is expected as 0,
  // 0, 255, 255. The grey pixels read the same either way, so only the coloured row shows the
  // channel order.
  const std::vector<uint8_t> expected = {0, 0, 0,   255, 128, 128, 128, 255, 255, 255, 255, 255,
                                         0, 0, 255, 255, 0,   255, 0,   255, 255, 0,   0,   255};
  EXPECT_EQ(out.bgra, expected);
}

TEST(PngDecode, TruecolourWithoutAlphaGetsAlpha255) {
  DecodedPicture out;
  ASSERT_TRUE(decodePng(pngtest::encodePng({4, 4, kRgb, 8}), out));
  for (size_t i = 3; i < out.bgra.size(); i += 4) ASSERT_EQ(out.bgra[i], 255);
}

// Replaces the IHDR's width and height and mends its CRC.
Bytes withSize(Bytes file, uint32_t width, uint32_t height) {
  // Writes v with its highest byte first, as PNG stores integers: 100000 becomes 00 01 86 A0.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  // After the 8-byte signature and a 4-byte length the chunk's type stands at 12. The CRC covers
  // the type and 13 data bytes, 17 in all, and follows them at 29. It has to come after both sizes
  // are written, or the file would be refused for its CRC and not for its size.
  put(29, static_cast<uint32_t>(crc32(0, &file[12], 17)));
  return file;
}

TEST(PngDecode, RefusesWhatLibpngRefusesAndLeavesTheOutputEmpty) {
  const Bytes good = pngtest::encodePng({8, 8, kRgba, 8});
  Bytes badCrc = good;
  badCrc[20] ^= 1;  // the IHDR's height, its CRC unchanged
  Bytes badSignature = good;
  badSignature[1] = 'Q';
  Bytes badDeflate = good;
  // The last 12 bytes are the IEND chunk and the 4 before them the image data's CRC, so this
  // offset lies in the compressed data.
  badDeflate[good.size() - 20] ^= 0x5A;  // inside the image data
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"signature only", Bytes(good.begin(), good.begin() + 8)},
      {"bad signature", badSignature},
      {"header CRC", badCrc},
      {"cut in the header", Bytes(good.begin(), good.begin() + 20)},
      {"cut in the data", Bytes(good.begin(), good.begin() + static_cast<long>(good.size()) - 30)},
      {"damaged data", badDeflate},
      {"zero width", withSize(good, 0, 8)},
      // A header announcing far more rows than the file's bytes can inflate to:
      // refused before the pixels are allocated.
      {"huge size", withSize(good, 100000, 100000)},
  };
  for (const auto& c : cases) {
    DecodedPicture out;
    // Filled beforehand, so that the checks below prove a failed decode clears the output and does
    // not merely leave it untouched.
    out.width = 1;
    out.bgra = {1, 2, 3, 4};
    EXPECT_FALSE(decodePng(c.bytes, out)) << c.name;
    EXPECT_EQ(out.width, 0) << c.name;
    EXPECT_TRUE(out.bgra.empty()) << c.name;
  }
}

TEST(PngDecode, AFileCutAfterItsPixelDataStillDecodes) {
  const Bytes good = pngtest::encodePng({8, 8, kRgb, 8});
  // An IEND chunk has no data: 4 bytes of length, 4 of type and 4 of CRC make 12.
  const Bytes withoutEnd(good.begin(), good.end() - 12);  // the IEND chunk
  DecodedPicture whole, cut;
  ASSERT_TRUE(decodePng(good, whole));
  ASSERT_TRUE(decodePng(withoutEnd, cut));
  EXPECT_EQ(cut.bgra, whole.bgra);
}

TEST(PictureDecode, NotAPngGoesToTheJpegDecoder) {
  const jpegtest::Bytes colour = jpegtest::encode(jpegtest::makePicture(13, 7, 3));
  jpeg::BgraPixels direct;
  ASSERT_EQ(jpeg::decodeToBgra(colour, direct), jpeg::kOk);
  DecodedPicture out;
  ASSERT_TRUE(decodePicture(colour, out));
  EXPECT_EQ(out.width, 13);
  EXPECT_EQ(out.height, 7);
  EXPECT_EQ(out.bgra, direct.bytes);
  EXPECT_EQ(out.sourceFormat, 24);

  // The output object is used again, so this decode has to replace the first picture's values. One
  // 8-bit component gives 8 where three gave 24.
  ASSERT_TRUE(decodePicture(jpegtest::encode(jpegtest::makePicture(5, 3, 1)), out));
  EXPECT_EQ(out.sourceFormat, 8);
  for (size_t i = 3; i < out.bgra.size(); i += 4) ASSERT_EQ(out.bgra[i], 255);
}

Bytes withPngSignature(const Bytes& rest) {
  Bytes b(8 + rest.size());
  const char signature[] = "\x89PNG\r\n\x1A\n";
  // The literal also has a terminating zero, which the count of 8 leaves out.
  std::memcpy(b.data(), signature, 8);
  std::memcpy(b.data() + 8, rest.data(), rest.size());
  return b;
}

// Each input must be refused with the pixels left empty. The last case has a JPEG behind a PNG
// signature and must fail too, rather than be rescued by the JPEG that follows.
TEST(PictureDecode, RefusedJpegsAndOtherBytesGiveNothing) {
  jpegtest::EncodeOptions progressive;
  progressive.progressive = true;
  const jpegtest::Bytes good = jpegtest::encode(jpegtest::makePicture(16, 16, 3));
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"text", {'<', 'h', 't', 'm', 'l', '>'}},
      {"progressive", jpegtest::encode(jpegtest::makePicture(16, 16, 3), progressive)},
      {"truncated scan", Bytes(good.begin(), good.begin() + static_cast<long>(good.size()) / 2)},
      {"PNG signature, then JPEG", withPngSignature(good)},
  };
  for (const auto& c : cases) {
    DecodedPicture out;
    EXPECT_FALSE(decodePicture(c.bytes, out)) << c.name;
    EXPECT_TRUE(out.bgra.empty()) << c.name;
  }
}

}  // namespace
}  // namespace kwm::images
