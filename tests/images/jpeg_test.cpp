/*
 * Checks the JPEG decoder from whole files down to its colour rows and its inverse transform.
 * Files are encoded at run time, patched at offsets found by marker, or written by hand; ours()
 * decodes them, and the result is held against two reference decodes, another decode by the same
 * decoder, or an expected code. Tables of cases drive the parameterised tests and give them their
 * names. The allocation filter and the source slots are shared by the whole process, so a test
 * that takes them must give them back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "jpeg/colour.h"
#include "jpeg/dib_pixels.h"
#include "jpeg/idct.h"
#include "jpeg/jpeg_decoder.h"
#include "jpeg/memory_source.h"
#include "jpeg_fixtures.h"

namespace kwm::jpeg {
namespace {

using jpegtest::Bytes;
using jpegtest::Decoded;
using jpegtest::encode;
using jpegtest::EncodeOptions;
using jpegtest::makePicture;
using jpegtest::Picture;

struct Result {
  int code = 0;
  BgraPixels pixels;
};

// Runs the whole path: header, frame checks, bitmap, scan and conversion to BGRA. When the code is
// not kOk, the pixels are expected to be empty.
Result ours(const Bytes& bytes) {
  Result r;
  r.code = decodeToBgra(bytes, r.pixels);
  return r;
}

// Pixel (x, y) counted from the top; the store keeps the bottom row first.
const uint8_t* pixel(const BgraPixels& p, int x, int y) {
  // In a store 16 rows high, the picture's row 0 is stored row 15 and its row 15 is stored row 0.
  // Rows of 4-byte pixels follow each other without padding.
  return &p.bytes[(static_cast<std::size_t>(p.height - 1 - y) * p.width + x) * 4];
}

// When the sizes differ, max and mean stay 0, which would pass a tolerance check, so sameSize has
// to be looked at as well.
struct Difference {
  int max = 0;
  double mean = 0;
  bool sameSize = false;
};

// Per channel, against a top-down reference of 1 (grey) or 3 (B, G, R) bytes.
Difference compare(const BgraPixels& p, const Decoded& ref) {
  Difference d;
  // The width test keeps a failed reference decode, which is empty, from matching an equally empty
  // result of ours.
  d.sameSize = p.width == ref.width && p.height == ref.height && ref.width > 0;
  if (!d.sameSize) return d;
  long total = 0;
  for (int y = 0; y < ref.height; ++y) {
    for (int x = 0; x < ref.width; ++x) {
      const uint8_t* ours = pixel(p, x, y);
      const uint8_t* theirs = &ref.samples[(static_cast<std::size_t>(y) * ref.width + x) * ref.components];
      for (int c = 0; c < 3; ++c) {
        // A grey reference has one sample per pixel, and our blue, green and red are each compared
        // with it, so a grey picture that came out tinted would show up here.
        const int diff = std::abs(ours[c] - theirs[ref.components == 1 ? 0 : c]);
        d.max = std::max(d.max, diff);
        total += diff;
      }
      EXPECT_EQ(ours[3], 255);
    }
  }
  // The mean is per channel, hence the 3; written as 3.0 it also keeps the division in floating
  // point.
  d.mean = static_cast<double>(total) / (3.0 * ref.width * ref.height);
  return d;
}

// Takes the file by value, so the caller's copy stays whole for a comparison. The new bytes go in
// front of the byte at the offset.
Bytes withInsert(Bytes b, std::size_t at, const Bytes& insert) {
  b.insert(b.begin() + static_cast<long>(at), insert.begin(), insert.end());
  return b;
}

// --- against the references ----------------------------------------------

struct ReferenceCase {
  const char* name;
  int width, height, components, noise;
  EncodeOptions options;
  // The least size the encoded file must have. The large case asks for 3 * 65536 bytes, so that
  // its data is sure to cross the 65536-byte input window more than once.
  std::size_t minBytes = 0;
};

// Chroma keeps its default factors of 1, so sampled(2, 2) halves chroma both ways, sampled(2, 1)
// only across and sampled(1, 2) only down.
EncodeOptions sampled(int h, int v, int quality = 90) {
  EncodeOptions o;
  o.lumaH = h;
  o.lumaV = v;
  o.quality = quality;
  return o;
}

// Luma is 2 x 2 here, so a unit has 4 blocks plus those of Cb and Cr: chroma(2, 2, 2, 1) gives 4 +
// 4 + 2 = 10, the most the JPEG standard allows in one unit.
EncodeOptions chroma(int cbH, int cbV, int crH, int crV) {
  EncodeOptions o = sampled(2, 2);
  o.cbH = cbH;
  o.cbV = cbV;
  o.crH = crH;
  o.crV = crV;
  return o;
}

EncodeOptions restartEvery(unsigned units, int h = 2, int v = 2) {
  EncodeOptions o = sampled(h, v);
  o.restartInterval = units;
  return o;
}

EncodeOptions qualityOnly(int quality, bool optimise = false, bool baseline = true) {
  EncodeOptions o;
  o.quality = quality;
  o.optimize = optimise;
  o.forceBaseline = baseline;
  return o;
}

// Many sizes are no multiple of a unit, so the right and bottom edges get tested. A 37 x 29
// picture with 16 x 16 units needs 3 x 2 of them, 48 x 32 pixels, and the surplus has to be cut
// off.
const ReferenceCase kReferenceCases[] = {
    {"grey_5x9", 5, 9, 1, 8, {}},
    {"grey_33x17_noisy", 33, 17, 1, 40, {}},
    {"grey_1x1", 1, 1, 1, 0, {}},
    {"colour_444_37x29", 37, 29, 3, 8, sampled(1, 1)},
    {"colour_420_37x29", 37, 29, 3, 8, sampled(2, 2)},
    {"colour_422_37x29", 37, 29, 3, 8, sampled(2, 1)},
    {"colour_440_37x29", 37, 29, 3, 8, sampled(1, 2)},
    {"colour_420_1x1", 1, 1, 3, 0, sampled(2, 2)},
    {"colour_411_70x9", 70, 9, 3, 8, sampled(4, 1)},
    {"ten_blocks_per_unit", 37, 29, 3, 8, chroma(2, 2, 2, 1)},
    {"chroma_sampled_unlike", 37, 29, 3, 8, chroma(1, 2, 2, 1)},
    {"luma_not_largest", 37, 29, 3, 8,
     [] {
       // Only Cb is 2 x 2, so luma and Cr are the planes to be enlarged. A decoder that took luma
       // for the full-size plane would fail here.
       EncodeOptions o = chroma(2, 2, 1, 1);
       o.lumaH = o.lumaV = 1;
       return o;
     }()},
    {"restart_every_unit", 40, 24, 3, 8, restartEvery(1)},
    {"restart_every_3_units", 40, 24, 3, 8, restartEvery(3)},
    {"restart_grey", 41, 23, 1, 8, restartEvery(2)},
    {"q100_noisy_long_codes", 48, 40, 3, 90, qualityOnly(100)},
    {"optimised_tables", 48, 40, 3, 60, qualityOnly(95, true)},
    {"extended_16bit_tables", 48, 40, 3, 8, qualityOnly(3, false, false)},
    {"large_across_windows", 400, 300, 3, 50, qualityOnly(98), 3 * 65536},
};

class AgainstReferences : public testing::TestWithParam<ReferenceCase> {};

// Tolerances. Against the exact oracle only our IDCT's rounding differs: it is
// within 1 of the exact transform, so a grey sample is within 1; a colour
// channel adds the luma difference to a chroma difference of 1 scaled by at
// most 1.772 (blue), hence 3. Against libjpeg, its IDCT rounds differently
// again and its colour conversion centres chroma on 128 where ours centres it
// on 127.5, which moves red by 0.7, blue by 0.9 and green by 0.5 on average:
// colour within 5, mean within 1.5; grey within 1.
TEST_P(AgainstReferences, DecodesWithinTolerance) {
  const ReferenceCase& c = GetParam();
  const Bytes file = encode(makePicture(c.width, c.height, c.components, c.noise), c.options);
  ASSERT_FALSE(file.empty());
  // Without this check, an encoder that compressed better than expected could quietly turn a case
  // into one that no longer tests what its size is for.
  ASSERT_GE(file.size(), c.minBytes);
  if (c.components == 3) {
    // The encoder kept the sampling asked for.
    JpegHeader h;
    ASSERT_EQ(readHeader(file, h), kOk);
    const EncodeOptions& o = c.options;
    EXPECT_EQ((std::vector<uint32_t>{h.components[0].h, h.components[0].v, h.components[1].h,
                                     h.components[1].v, h.components[2].h, h.components[2].v}),
              (std::vector<uint32_t>{uint32_t(o.lumaH), uint32_t(o.lumaV), uint32_t(o.cbH), uint32_t(o.cbV),
                                     uint32_t(o.crH), uint32_t(o.crV)}));
  }
  const Result r = ours(file);
  ASSERT_EQ(r.code, kOk);

  const Difference exact = compare(r.pixels, jpegtest::exactDecode(file));
  const Difference lib = compare(r.pixels, jpegtest::referenceDecode(file));
  ASSERT_TRUE(exact.sameSize && lib.sameSize);
  const bool grey = c.components == 1;
  EXPECT_LE(exact.max, grey ? 1 : 3);
  // The mean limits catch what the maxima let through: if every grey sample were off by 1, the
  // maximum would still pass, but the mean would be 1.
  EXPECT_LE(exact.mean, 0.25);
  EXPECT_LE(lib.max, grey ? 1 : 5);
  EXPECT_LE(lib.mean, grey ? 0.25 : 1.5);
}

INSTANTIATE_TEST_SUITE_P(Files, AgainstReferences, testing::ValuesIn(kReferenceCases),
                         [](const testing::TestParamInfo<ReferenceCase>& i) {
                           // googletest accepts only letters, digits and underscores in these
                           // names, and they must be unique within the suite, so the names in the
                           // table keep to that.
                           return std::string(i.param.name);
                         });

// --- the required pictures ---------------------------------------------------

Bytes colourFile() { return encode(makePicture(16, 16, 3), sampled(2, 2)); }
Bytes greyFile() { return encode(makePicture(16, 16, 1)); }

// Gives the offset of the marker's 0xFF byte: +1 is the code, +2 and +3 the segment length, high
// byte first, and +4 the first byte of the contents. A missing marker fails the test but yields 0,
// so callers still index inside the file.
std::size_t at(const Bytes& b, int marker) {
  const long offset = jpegtest::findMarker(b, marker);
  EXPECT_GE(offset, 0) << "marker " << marker;
  return static_cast<std::size_t>(std::max(offset, 0L));
}

TEST(JpegHeader, ReportsFrameScanAndRestartInterval) {
  EncodeOptions o = restartEvery(3);
  const Bytes file = encode(makePicture(37, 29, 3), o);
  JpegHeader h;
  ASSERT_EQ(readHeader(file, h), kOk);
  EXPECT_EQ(h.frameType, 0u);
  EXPECT_EQ(h.width, 37u);
  EXPECT_EQ(h.height, 29u);
  EXPECT_EQ(h.componentCount, 3u);
  EXPECT_EQ(h.precision, 8u);
  EXPECT_EQ(h.bitDepth, 24u);
  EXPECT_EQ(h.restartInterval, 3u);
  EXPECT_EQ(h.scanComponentCount, 3u);
  // The columns are id, horizontal and vertical factor, quantisation table, DC table and AC table.
  // Luma uses the tables numbered 0, and both chroma components share those numbered 1.
  const uint32_t expected[3][6] = {{1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
  for (int c = 0; c < 3; ++c) {
    const JpegComponent& k = h.components[c];
    EXPECT_EQ((std::vector<uint32_t>{k.id, k.h, k.v, k.quantTable, k.dcTable, k.acTable}),
              std::vector<uint32_t>(expected[c], expected[c] + 6))
        << "component " << c;
  }

  JpegHeader extended;  // 16-bit quantisation tables make libjpeg write SOF1
  ASSERT_EQ(readHeader(encode(makePicture(16, 16, 3), qualityOnly(3, false, false)), extended), kOk);
  EXPECT_EQ(extended.frameType, 1u);

  JpegHeader none;  // no frame marker at all
  Bytes noFrame = colourFile();
  // readHeader reports what it finds without judging it: with the frame segment turned into one to
  // be skipped, the result is still kOk, and only frameType tells that no frame was seen.
  noFrame[at(noFrame, 0xC0) + 1] = 0xEF;  // now an APP15 segment
  ASSERT_EQ(readHeader(noFrame, none), kOk);
  EXPECT_EQ(none.frameType, kNone);

  JpegHeader grey;
  ASSERT_EQ(readHeader(encode(makePicture(5, 9, 1)), grey), kOk);
  EXPECT_EQ(grey.bitDepth, 8u);
  EXPECT_EQ(grey.componentCount, 1u);
}

// The colour tables centre chroma on 127.5, so 128 lies half a step above it. Blue gains 0.5 *
// 1.772 = 0.89 and red 0.5 * 1.402 = 0.70, which both round to 1; green loses 0.5 * (0.344 +
// 0.714) = 0.53, which rounds to -1.
TEST(JpegDecode, NeutralGreyGivesRed129Green127Blue129) {
  EncodeOptions o = sampled(2, 2);
  // The samples go in as Y, Cb and Cr without conversion. All three are 128, the level that
  // encodes as zero, so quantisation cannot disturb them.
  o.ycbcrInput = true;
  const Result r = ours(encode(jpegtest::flatPicture(16, 16, 3, 128), o));
  ASSERT_EQ(r.code, kOk);
  for (std::size_t i = 0; i < r.pixels.bytes.size(); i += 4) {
    ASSERT_EQ(r.pixels.bytes[i + 0], 129) << "blue at " << i / 4;
    ASSERT_EQ(r.pixels.bytes[i + 1], 127) << "green at " << i / 4;
    ASSERT_EQ(r.pixels.bytes[i + 2], 129) << "red at " << i / 4;
    ASSERT_EQ(r.pixels.bytes[i + 3], 255);
  }
}

// Every row kernel the processor runs gives the colour tables' bytes exactly,
// for row ends inside and on a 16-pixel group and both chroma steps, and
// writes no byte past the row.
TEST(JpegColour, EveryRowKernelGivesTheTablesBytes) {
  // The division truncates towards zero, while green below uses a shift, which rounds down; a
  // kernel has to copy both. For red at Cr 0 the sum is -2920483, and divided by 16384 that is
  // -178, where a shift would give -179.
  auto table = [](int v, long scale, long centre) {
    // ((scale v - centre) / 2 + 8192) / 16384, truncating.
    return static_cast<int>(((scale * v - centre) / 2 + 8192) / 16384);
  };
  auto clamp = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 255);
  const RowKernel kernels[] = {RowKernel::kPortable, RowKernel::kSse2, RowKernel::kShuffle};
  int ran = 0;
  for (RowKernel kernel : kernels) {
    // Kernels this processor lacks are passed over; the check of ran at the end keeps the test
    // from succeeding without having run one.
    if (!rowKernelAvailable(kernel)) continue;
    ++ran;
    for (int step : {1, 2}) {
      for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 47, 300}) {
        SCOPED_TRACE(::testing::Message()
                     << "kernel " << static_cast<int>(kernel) << " step " << step << " width " << width);
        // Rounded up, because an odd width leaves a last chroma sample with a single pixel: width
        // 15 at step 2 needs 8 samples.
        const int chroma = (width + step - 1) / step;
        std::vector<uint8_t> y(static_cast<std::size_t>(width)), cb(static_cast<std::size_t>(chroma)),
            cr(static_cast<std::size_t>(chroma));
        for (auto* v : {&y, &cb, &cr})
          for (uint8_t& b : *v) b = static_cast<uint8_t>(byte(rng));
        // The 16 spare bytes hold a known pattern, so a kernel that stores whole groups past the
        // end of the row is found out below.
        std::vector<uint8_t> out(static_cast<std::size_t>(3 * width + 16), 0xA5);
        convertRowToBgr(y.data(), cb.data(), cr.data(), step, width, out.data(), kernel);
        for (int x = 0; x < width; ++x) {
          const int l = y[static_cast<std::size_t>(x)];
          const int u = cb[static_cast<std::size_t>(x / step)], v = cr[static_cast<std::size_t>(x / step)];
          // Green sums its two chroma parts before the one shift. The rounding term 8192 is in the
          // red-difference part only, so it is counted once.
          const int tgr = 8192 - (23400 * v - 2983500) / 2, tgb = (1437690 - 11276 * u) / 2;
          const uint8_t want[3] = {clamp(l + table(u, 58064, 7403160)), clamp(l + ((tgr + tgb) >> 14)),
                                   clamp(l + table(v, 45940, 5857350))};
          for (int c = 0; c < 3; ++c)
            ASSERT_EQ(out[static_cast<std::size_t>(3 * x + c)], want[c]) << "pixel " << x << " channel " << c;
        }
        for (std::size_t i = static_cast<std::size_t>(3 * width); i < out.size(); ++i)
          ASSERT_EQ(out[i], 0xA5);
      }
    }
  }
  EXPECT_GE(ran, 1);
}

// Quality 100 keeps the chroma noise alive. Every pixel of a 2 x 2 square must equal the square's
// top left pixel exactly, alpha included, which a smoothing enlargement would not give.
TEST(JpegDecode, TwoByTwoChromaIsRepeatedOverSquares) {
  // Flat luma decodes exactly, so every colour change comes from chroma.
  Picture p = makePicture(32, 32, 3, 60);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) p.at(x, y, 0) = 128;
  }
  EncodeOptions o = sampled(2, 2, 100);
  o.ycbcrInput = true;
  const Result r = ours(encode(p, o));
  ASSERT_EQ(r.code, kOk);
  int changes = 0;
  for (int y = 0; y < 32; y += 2) {
    for (int x = 0; x < 32; x += 2) {
      const uint8_t* corner = pixel(r.pixels, x, y);
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          EXPECT_TRUE(std::equal(corner, corner + 4, pixel(r.pixels, x + dx, y + dy)))
              << "square at " << x << "," << y;
        }
      }
      // Of the 16 x 16 squares, the 240 outside the first column can count a change. Without this
      // count, a picture that lost its chroma altogether would pass.
      if (x > 0 && !std::equal(corner, corner + 3, pixel(r.pixels, x - 1, y))) ++changes;
    }
  }
  EXPECT_GT(changes, 100);  // the squares do differ from their neighbours
}

TEST(JpegDecode, GreyWidthFiveRowsAreNotSheared) {
  // Vertical stripes: a row read at width 5 instead of the 8-byte stride would
  // shift the stripes by 3 pixels per row.
  Picture p = jpegtest::flatPicture(5, 12, 1, 0);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 5; ++x) p.at(x, y, 0) = static_cast<uint8_t>(20 + 50 * x);
  }
  EncodeOptions o;
  o.quality = 100;
  const Bytes file = encode(p, o);
  JpegHeader h;
  ASSERT_EQ(readHeader(file, h), kOk);
  DibTarget dib;
  ASSERT_EQ(createDib(h.width, h.height, h.bitDepth, dib), kOk);
  // Five bytes per row are padded up to the next multiple of 4, which is 8.
  EXPECT_EQ(dib.stride, 8u);
  ASSERT_EQ(decode(file, dib), kOk);
  for (uint32_t row = 0; row < 12; ++row) {
    // Reads the bitmap directly at its stride. The rows are alike, so it does not matter here that
    // the bottom one is stored first. Quality 100 still rounds, hence the tolerance of 3.
    for (int x = 0; x < 5; ++x) EXPECT_NEAR(dib.pixels[row * dib.stride + x], 20 + 50 * x, 3) << row;
  }
  freeDib(dib);

  const Result r = ours(file);
  ASSERT_EQ(r.code, kOk);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_NEAR(pixel(r.pixels, x, y)[1], 20 + 50 * x, 3);
  }
  EXPECT_LE(compare(r.pixels, jpegtest::exactDecode(file)).max, 1);
}

// The refusal is checked at each level: the header still reads and reports frame type 2,
// checkFrame turns it down, decode does so even with a fitting bitmap at hand, and the full path
// leaves no pixels and no width.
TEST(JpegDecode, ProgressiveIsRefused) {
  EncodeOptions o;
  o.progressive = true;
  const Bytes file = encode(makePicture(16, 16, 3), o);
  JpegHeader h;
  ASSERT_EQ(readHeader(file, h), kOk);
  EXPECT_EQ(h.frameType, 2u);
  EXPECT_EQ(checkFrame(h), kUnsupported);
  DibTarget dib;
  ASSERT_EQ(createDib(16, 16, 24, dib), kOk);
  EXPECT_EQ(decode(file, dib), kUnsupported);
  freeDib(dib);
  const Result r = ours(file);
  EXPECT_EQ(r.code, kUnsupported);
  EXPECT_TRUE(r.pixels.bytes.empty());
  EXPECT_EQ(r.pixels.width, 0);
}

// --- marker structure and frame checks --------------------------------------

using Mutation = Bytes (*)();

// The file is given as a function, not as bytes, so that it is built, and the check inside at()
// made, while the test runs and not while the table is set up.
struct StructureCase {
  const char* name;
  Mutation make;
  int code;
};

EncodeOptions withMarkers(bool jfif, std::vector<jpegtest::Marker> markers) {
  EncodeOptions o;
  o.jfif = jfif;
  o.markers = std::move(markers);
  return o;
}

// Offsets into the frame segment: 1 is the marker code, 4 the precision, 5 and 6 the height, 7 and
// 8 the width, 9 the component count. From 10 on, each component has three bytes: id, factors with
// the horizontal one in the high half, and quantisation table. So 11, 14 and 17 are the factors of
// Y, Cb and Cr.
Bytes patchFrame(std::size_t field, uint8_t value) {
  Bytes b = colourFile();
  b[at(b, 0xC0) + field] = value;
  return b;
}
// In the scan segment, 4 is the component count, and pairs of id and table numbers follow from 5,
// the DC number in the high half. 0x30 therefore asks for DC table 3, which the file does not
// define, and 0x04 for AC table 4, which is out of range.
Bytes patchScan(std::size_t field, uint8_t value) {
  Bytes b = colourFile();
  b[at(b, 0xDA) + field] = value;
  return b;
}

// The codes keep three kinds of trouble apart: kBadMarkers for a broken segment structure,
// kUnsupported and kBadSize for a readable file whose frame or scan is refused, and kScanFailed
// for trouble with the coded data or its tables.
const StructureCase kStructureCases[] = {
    {"app1_before_jfif",
     [] {
       // The encoder's own APP0 is left out so that APP1 comes first. Only the first APP0 has to
       // be a JFIF one; other segments may precede it, and a file with no APP0 passes too.
       return encode(makePicture(8, 8, 3), withMarkers(false, {{0xE1, {'E', 'x', 'i', 'f', 0, 0}},
                                                               {0xE0, jpegtest::jfifPayload()}}));
     },
     kOk},
    {"first_app0_not_jfif",
     [] {
       return encode(makePicture(8, 8, 3), withMarkers(false, {{0xE0, {'A', 'V', 'I', '1', 0, 0, 0}}}));
     },
     kBadMarkers},
    {"first_app0_too_short_for_jfif",
     [] {
       return encode(makePicture(8, 8, 3), withMarkers(false, {{0xE0, {'J', 'F', 'I', 'F'}}}));
     },
     kBadMarkers},
    {"later_app0_not_jfif",
     [] {
       // The encoder's JFIF segment comes before this one, so this is the second APP0, and its
       // contents no longer matter.
       return encode(makePicture(8, 8, 3), withMarkers(true, {{0xE0, {'J', 'F', 'X', 'X', 0, 0x10}}}));
     },
     kOk},
    {"no_app0", [] { return encode(makePicture(8, 8, 3), withMarkers(false, {})); }, kOk},
    {"no_start_of_image",
     [] {
       Bytes b = colourFile();
       return Bytes(b.begin() + 2, b.end());
     },
     kBadMarkers},
    {"fill_before_start_of_image",
     [] {
       return withInsert(colourFile(), 0, {0xFF, 0xFF});
     },
     kOk},
    {"byte_before_start_of_image", [] { return withInsert(colourFile(), 0, {0x00}); }, kBadMarkers},
    {"end_of_image_before_scan",
     [] {
       Bytes b = colourFile();
       b.resize(at(b, 0xDA));
       b.push_back(0xFF);
       b.push_back(0xD9);
       return b;
     },
     kBadMarkers},
    {"ends_before_scan",
     [] {
       Bytes b = colourFile();
       b.resize(at(b, 0xDA));
       return b;
     },
     kBadMarkers},
    {"fill_stray_markers_and_garbage",
     [] {
       // The bytes are garbage 0x12, fill bytes before the marker 0x01, a restart marker, a second
       // start of image and garbage 0x34. None of these markers has a length field, so a reader
       // that expected one would run into the frame segment.
       Bytes b = colourFile();
       return withInsert(b, at(b, 0xC0), {0x12, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xD3, 0xFF, 0xD8, 0x34});
     },
     kOk},
    {"segment_length_below_2",
     [] {
       Bytes b = colourFile();
       // Makes the length 1. It counts its own two bytes, so less than 2 is impossible, and a
       // reader that took off 2 without looking would go wrong.
       b[at(b, 0xDB) + 3] = 1;
       b[at(b, 0xDB) + 2] = 0;
       return b;
     },
     kBadMarkers},
    {"segment_past_the_end",
     [] {
       Bytes b = colourFile();
       // The JFIF segment's length 0x0010 becomes 0xFF10, which is 65296 bytes and far more than
       // this small file holds.
       b[at(b, 0xE0) + 2] = 0xFF;
       return b;
     },
     kBadMarkers},
    {"huffman_table_class_2",
     [] {
       Bytes b = colourFile();
       // The high half of this byte is the table class, where only 0 for DC and 1 for AC exist.
       b[at(b, 0xC4) + 4] = 0x20;
       return b;
     },
     kBadMarkers},
    {"quant_table_precision_2",
     [] {
       Bytes b = colourFile();
       // The high half is the size of the entries, 0 for 8 bits and 1 for 16, so 2 has no meaning.
       b[at(b, 0xDB) + 4] = 0x20;
       return b;
     },
     kBadMarkers},
    {"extended_sequential", [] { return patchFrame(1, 0xC1); }, kOk},
    {"lossless", [] { return patchFrame(1, 0xC3); }, kUnsupported},
    {"arithmetic", [] { return patchFrame(1, 0xC9); }, kUnsupported},
    {"arithmetic_progressive", [] { return patchFrame(1, 0xCA); }, kUnsupported},
    {"arithmetic_lossless", [] { return patchFrame(1, 0xCB); }, kUnsupported},
    {"differential_frame_only", [] { return patchFrame(1, 0xC5); }, kUnsupported},
    {"precision_12", [] { return patchFrame(4, 12); }, kUnsupported},
    {"height_0",
     [] {
       Bytes b = patchFrame(5, 0);
       b[at(b, 0xC0) + 6] = 0;
       return b;
     },
     kBadSize},
    {"width_40000",
     [] {
       Bytes b = patchFrame(7, 0x9C);
       // With the high byte 0x9C this makes 0x9C40, a width of 40000. The height or width takes
       // two bytes, so a single patch is not enough.
       b[at(b, 0xC0) + 8] = 0x40;
       return b;
     },
     kBadSize},
    {"two_components", [] { return patchFrame(9, 2); }, kUnsupported},
    {"four_components", [] { return patchFrame(9, 4); }, kUnsupported},
    {"sampling_0", [] { return patchFrame(14, 0x01); }, kUnsupported},
    {"sampling_5", [] { return patchFrame(11, 0x51); }, kUnsupported},
    {"twelve_blocks_per_unit",
     [] {
       // Luma already has 2 x 2 blocks. With Cb and Cr raised to the same, a unit holds 4 + 4 + 4
       // = 12, above the limit of 10, though each factor alone is legal.
       Bytes b = patchFrame(14, 0x22);
       b[at(b, 0xC0) + 17] = 0x22;
       return b;
     },
     kUnsupported},
    {"quant_table_4", [] { return patchFrame(12, 4); }, kUnsupported},
    {"quant_table_absent", [] { return patchFrame(12, 2); }, kUnsupported},
    {"dc_table_absent", [] { return patchScan(6, 0x30); }, kUnsupported},
    {"ac_table_4", [] { return patchScan(6, 0x04); }, kUnsupported},
    {"scan_names_unknown_component", [] { return patchScan(9, 9); }, kUnsupported},
    {"scan_lacks_a_component", [] { return patchScan(4, 2); }, kUnsupported},
    {"overfull_huffman_code",
     [] {
       Bytes b = colourFile();
       const std::size_t h = at(b, 0xC4);
       // Two codes move from length 3 to length 1, so the number of symbols, and with it the
       // segment length, stays right. Two 1-bit codes use up the whole code space, which leaves no
       // room for the longer ones.
       b[h + 5] = 2;
       b[h + 7] -= 2;
       return b;
     },
     kScanFailed},
};

class MarkerStructure : public testing::TestWithParam<StructureCase> {};

TEST_P(MarkerStructure, GivesItsCode) {
  const StructureCase& c = GetParam();
  const Result r = ours(c.make());
  EXPECT_EQ(r.code, c.code);
  // Pixels are present exactly when the code is kOk, so no refused file leaves part of a picture
  // behind.
  EXPECT_EQ(r.pixels.bytes.empty(), c.code != kOk);
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkerStructure, testing::ValuesIn(kStructureCases),
                         [](const testing::TestParamInfo<StructureCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(JpegDecode, SkippedMarkersAndFillLeaveThePictureAlone) {
  const Bytes file = colourFile();
  const Result plain = ours(file);
  // The structure cases look at the code alone; here the pixels must also be the same as without
  // the inserted bytes.
  const Result padded =
      ours(withInsert(file, at(file, 0xC0), {0x12, 0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xD3, 0x34}));
  ASSERT_EQ(plain.code, kOk);
  ASSERT_EQ(padded.code, kOk);
  EXPECT_EQ(plain.pixels.bytes, padded.pixels.bytes);
}

TEST(JpegDecode, GreyWithSamplingFactorsDecodesAsSingleBlocks) {
  // A one-component scan is non-interleaved whatever its factors say.
  const Bytes file = greyFile();
  Bytes twoByTwo = file;
  twoByTwo[at(twoByTwo, 0xC0) + 11] = 0x22;
  const Result a = ours(file);
  const Result b = ours(twoByTwo);
  ASSERT_EQ(a.code, kOk);
  ASSERT_EQ(b.code, kOk);
  EXPECT_EQ(a.pixels.bytes, b.pixels.bytes);
}

// Three components need a 24-bit bitmap and a grey file an 8-bit one. createDib accepts the other
// depths, so it is decode that has to refuse the mismatch.
TEST(JpegDecode, DepthMustMatchTheComponents) {
  const Bytes file = colourFile();
  for (uint32_t depth : {1u, 8u, 16u}) {
    DibTarget dib;
    ASSERT_EQ(createDib(16, 16, depth, dib), kOk);
    EXPECT_EQ(decode(file, dib), kBadDepth) << depth;
    freeDib(dib);
  }
  DibTarget dib;
  ASSERT_EQ(createDib(16, 16, 24, dib), kOk);
  EXPECT_EQ(decode(greyFile(), dib), kBadDepth);
  freeDib(dib);
}

// --- truncation, corruption, restarts, the window ----------------------------

TEST(JpegDecode, TruncationGivesMarkerOrScanFailure) {
  // The three files cover restart markers, a picture smaller than two blocks, and long codes at
  // full quality. Each is cut at every possible length.
  const Bytes files[] = {encode(makePicture(40, 24, 3), restartEvery(2)), encode(makePicture(5, 9, 1)),
                         encode(makePicture(23, 17, 3, 40), qualityOnly(100))};
  for (const Bytes& file : files) {
    const long start = jpegtest::entropyStart(file);
    ASSERT_GT(start, 0);
    for (std::size_t n = 0; n < file.size(); ++n) {
      // An exact-size copy, so that any read past the end is caught.
      const Bytes prefix(file.begin(), file.begin() + static_cast<long>(n));
      // The last two bytes are the end-of-image marker, which the decoder can do without: in a
      // file of 1000 bytes, cuts at 998 and 999 still decode. A cut before the coded data breaks
      // the markers, and one inside the data breaks the scan. The first condition must be tried
      // first, since it also satisfies the last.
      const int expected = n + 2 >= file.size()           ? kOk
                           : static_cast<long>(n) < start ? kBadMarkers
                                                          : kScanFailed;
      ASSERT_EQ(ours(prefix).code, expected) << "cut at " << n << " of " << file.size();
    }
  }
}

TEST(JpegDecode, CorruptEntropyDataFailsOrDecodes) {
  const Bytes file = encode(makePicture(40, 24, 3, 20), restartEvery(2));
  const long start = jpegtest::entropyStart(file);
  // The fixed seed makes every run corrupt the same bytes, so the trial number in a failure
  // message is enough to find the case again.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    Bytes b = file;
    for (int flips = 0; flips < 1 + trial % 4; ++flips) {
      // Only bytes from the start of the coded data on are hit. The headers stay whole, so a
      // marker or frame error would be a wrong answer; one to four bytes change in each trial.
      const std::size_t i =
          static_cast<std::size_t>(start) + rng() % (b.size() - static_cast<std::size_t>(start));
      b[i] = static_cast<uint8_t>(rng());
    }
    const int code = ours(b).code;
    EXPECT_TRUE(code == kOk || code == kScanFailed) << trial << ": " << code;
  }
}

// An 8 x 8 grey file written by hand whose shortest AC code, a single 0 bit,
// is sixteen zeros: data that runs out reads as zeros, and so as zeros without
// end, unless zeros past the block end it.
Bytes zeroRunFile(const Bytes& entropy) {
  // The length fields are written out by hand and must follow a change of the tables: 0x43 is 2 +
  // 1 + 64 for the quantisation table, and the two Huffman segments have 2 + 1 + 16 bytes plus one
  // for each symbol.
  Bytes f = {0xFF, 0xD8,                     // SOI
             0xFF, 0xDB, 0x00, 0x43, 0x00};  // DQT, table 0
  // Each quantisation step is 1, so coefficients pass through unscaled.
  f.insert(f.end(), 64, 1);
  const Bytes rest = {0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11,
                      0x00,  // SOF0
                             // DHT DC 0: one code of 1 bit, category 0.
                      0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                      // DHT AC 0: "0" sixteen zeros, "10" end of block.
                      0xFF, 0xC4, 0x00, 0x15, 0x10, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0xF0, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};  // SOS
  f.insert(f.end(), rest.begin(), rest.end());
  f.insert(f.end(), entropy.begin(), entropy.end());
  f.push_back(0xFF);
  f.push_back(0xD9);  // EOI
  return f;
}

// The byte 0x00 supplies eight 0 bits: one is the DC code, and the next four are runs. The
// position in the block goes 1, 17, 33, 49, 65, which is past the last index 63, so the block ends
// with bits to spare.
TEST(JpegDecode, ZeroRunsPastTheBlockEndIt) {
  // DC 0, then four runs of sixteen zeros: the block ends, flat 128.
  const Result flat = ours(zeroRunFile({0x00}));
  ASSERT_EQ(flat.code, kOk);
  ASSERT_EQ(flat.pixels.width, 8);
  EXPECT_EQ(pixel(flat.pixels, 3, 5)[0], 128);
  // No data at all: the scan fails, and soon.
  EXPECT_EQ(ours(zeroRunFile({})).code, kScanFailed);
}

// The files differ in their coded bytes, because DC prediction starts afresh at each restart, but
// the coefficients are the same, so the pixels must match exactly. At 45 x 35 there are 3 x 3 = 9
// units, so an interval of 100 is declared but never reached.
TEST(JpegDecode, RestartIntervalsDecodeLikeOneInterval) {
  const Picture p = makePicture(45, 35, 3, 20);
  const Result plain = ours(encode(p, sampled(2, 2)));
  ASSERT_EQ(plain.code, kOk);
  for (unsigned interval : {1u, 2u, 5u, 100u}) {
    const Bytes file = encode(p, restartEvery(interval));
    const Result r = ours(file);
    ASSERT_EQ(r.code, kOk) << interval;
    EXPECT_EQ(r.pixels.bytes, plain.pixels.bytes) << interval;
  }
}

TEST(JpegDecode, RestartSkipsBytesBeforeItsMarker) {
  const Bytes file = encode(makePicture(45, 35, 3, 20), restartEvery(2));
  const Result plain = ours(file);
  const long start = jpegtest::entropyStart(file);
  std::size_t rst = static_cast<std::size_t>(start);
  // Finds the first restart marker, 0xFFD0 to 0xFFD7. In coded data a real 0xFF byte is followed
  // by 0x00, so the pair cannot be picture data.
  while (rst + 1 < file.size() && !(file[rst] == 0xFF && file[rst + 1] >= 0xD0 && file[rst + 1] <= 0xD7))
    ++rst;
  ASSERT_LT(rst + 1, file.size());
  // The inserted bytes are plain data, a stuffed 0xFF 0x00 pair and two fill bytes that run into
  // the marker's own 0xFF. The search has to step over them and still find the marker.
  const Result padded = ours(withInsert(file, rst, {0x12, 0x00, 0xFF, 0x00, 0xFF, 0xFF}));
  ASSERT_EQ(padded.code, kOk);
  EXPECT_EQ(padded.pixels.bytes, plain.pixels.bytes);
  // A lost marker: the interval's end finds none before the data runs out.
  Bytes cut(file.begin(), file.begin() + static_cast<long>(rst));
  cut.push_back(0x00);
  EXPECT_EQ(ours(cut).code, kScanFailed);
}

TEST(JpegDecode, SegmentsAcrossTheWindowEnd) {
  // An APP2 segment after the JFIF APP0 moves every later segment, and the
  // scan's data, across the 65536-byte window end one byte at a time.
  const Bytes file = encode(makePicture(24, 16, 3, 20), sampled(2, 2));
  const Result plain = ours(file);
  ASSERT_EQ(plain.code, kOk);
  // The JFIF segment takes 18 bytes: two for the marker and 16 for its length and contents.
  const std::size_t afterApp0 = at(file, 0xE0) + 18;
  // Covers the remaining headers and the first 40 bytes of coded data, so each of these bytes
  // comes to be the first beyond the window once.
  const long span = jpegtest::entropyStart(file) - static_cast<long>(afterApp0) + 40;
  // The shift starts below 0, so that the next segment at first begins after the window end, at
  // 65556. The cast turns -20 into a huge unsigned value, and the subtraction wraps back to the
  // right result.
  for (long shift = -20; shift < span; ++shift) {
    // The byte after the APP2 segment lands at 65536 - shift.
    const std::size_t payload = 65536 - static_cast<std::size_t>(shift) - afterApp0 - 4;
    // The length field counts itself, hence the + 2. With the JFIF segment ending at offset 20,
    // the largest payload is 65532, and 65534 still fits the 16 bits; a start much below -20 would
    // overflow them.
    Bytes app2 = {0xFF, 0xE2, static_cast<uint8_t>((payload + 2) >> 8), static_cast<uint8_t>(payload + 2)};
    app2.resize(4 + payload, 0x5A);
    const Result r = ours(withInsert(file, afterApp0, app2));
    ASSERT_EQ(r.code, kOk) << shift;
    ASSERT_EQ(r.pixels.bytes, plain.pixels.bytes) << shift;
  }
}

// The bitmap is smaller both ways. Although rows are stored from the bottom, it must hold the
// picture's top left part and not its bottom left; pixel() counts from the top in each store by
// that store's own height.
TEST(JpegDecode, NarrowerBitmapGetsTheTopLeftOfThePicture) {
  const Bytes file = encode(makePicture(40, 30, 3), sampled(2, 2));
  const Result full = ours(file);
  ASSERT_EQ(full.code, kOk);
  DibTarget dib;
  ASSERT_EQ(createDib(20, 10, 24, dib), kOk);
  ASSERT_EQ(decode(file, dib), kOk);
  BgraPixels part;
  ASSERT_TRUE(copyDibToBgra(dib, part));
  freeDib(dib);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x)
      ASSERT_TRUE(std::equal(pixel(part, x, y), pixel(part, x, y) + 4, pixel(full.pixels, x, y)));
  }
}

// --- bitmaps, pixel store, allocation, slots -----------------------------------

struct DibCase {
  uint32_t width, height, depth;
  int code;
  uint32_t stride, paletteSize, storedDepth;
};

// The stride is the row's bytes rounded up to a multiple of 4: 5 pixels of 24 bits are 15 bytes
// and take 16. Depth 4 is stored as 8. A width of 0x80000000 does not fit the signed header field,
// and 65536 x 65536 at 24 bits would need 12 GiB.
TEST(JpegDib, CreateDibSizesAndRefusals) {
  const DibCase cases[] = {
      {5, 3, 8, kOk, 8, 256, 8},
      {5, 3, 24, kOk, 16, 0, 24},
      {5, 3, 1, kOk, 4, 2, 1},
      {5, 3, 4, kOk, 8, 256, 8},
      {5, 3, 16, kOk, 12, 0, 16},
      {4, 1, 24, kOk, 12, 0, 24},
      {0, 3, 8, kBadSize, 0, 0, 0},
      {3, 0, 8, kBadSize, 0, 0, 0},
      {3, 3, 32, kBadDepth, 0, 0, 0},
      {3, 3, 2, kBadDepth, 0, 0, 0},
      {0x80000000u, 1, 8, kBadSize, 0, 0, 0},
      {65536, 65536, 24, kOutOfMemory, 0, 0, 0},
  };
  for (const DibCase& c : cases) {
    DibTarget dib;
    ASSERT_EQ(createDib(c.width, c.height, c.depth, dib), c.code)
        << c.width << "x" << c.height << "x" << c.depth;
    if (c.code != kOk) {
      // A refusal leaves no block behind, so there is nothing to free.
      EXPECT_EQ(dib.block, nullptr);
      continue;
    }
    EXPECT_EQ(dib.stride, c.stride);
    EXPECT_EQ(dib.paletteSize, c.paletteSize);
    EXPECT_EQ(dib.depth, c.storedDepth);
    // Only the 40-byte header and the rows count, even when there is a palette: 5 x 3 at depth 8
    // takes 40 + 8 * 3 = 64 bytes. The pixels follow the header at once.
    EXPECT_EQ(dib.size, 40 + std::size_t{c.stride} * c.height);
    EXPECT_EQ(dib.pixels, dib.block + 40);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(dib.info), dib.block);
    EXPECT_EQ(dib.info->biSize, 40u);
    EXPECT_EQ(dib.info->biWidth, static_cast<int32_t>(c.width));
    EXPECT_EQ(dib.info->biHeight, static_cast<int32_t>(c.height));  // positive: bottom row first
    EXPECT_EQ(dib.info->biPlanes, 1);
    EXPECT_EQ(dib.info->biBitCount, c.storedDepth);
    EXPECT_EQ(dib.info->biCompression, plat::BI_RGB);
    EXPECT_EQ(dib.clip.left, 0);
    EXPECT_EQ(dib.clip.top, 0);
    // The clip's right and bottom are the last column and row inside the bitmap, not one past
    // them.
    EXPECT_EQ(dib.clip.right, static_cast<int32_t>(c.width) - 1);
    EXPECT_EQ(dib.clip.bottom, static_cast<int32_t>(c.height) - 1);
    freeDib(dib);
    EXPECT_EQ(dib.block, nullptr);
  }
  DibTarget empty;
  freeDib(empty);
}

TEST(JpegDib, CopyToBgraReadsEachRowAtTheStride) {
  DibTarget colour;
  ASSERT_EQ(createDib(2, 2, 24, colour), kOk);  // stride 8: two padding bytes per row
  // 0xEE marks the padding: it would turn up in the output if a row were read at its width and not
  // at its stride. The copy keeps the rows in stored order, without turning the picture over.
  const uint8_t bgr[16] = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
  std::copy(bgr, bgr + 16, colour.pixels);
  BgraPixels out;
  ASSERT_TRUE(copyDibToBgra(colour, out));
  EXPECT_EQ(out.width, 2);
  EXPECT_EQ(out.height, 2);
  EXPECT_EQ(out.bytes, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255}));
  freeDib(colour);

  DibTarget grey;
  ASSERT_EQ(createDib(3, 2, 8, grey), kOk);  // stride 4
  const uint8_t g[8] = {10, 20, 30, 0xEE, 40, 50, 60, 0xEE};
  std::copy(g, g + 8, grey.pixels);
  ASSERT_TRUE(copyDibToBgra(grey, out));
  EXPECT_EQ(out.bytes, (std::vector<uint8_t>{10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255,
                                             40, 40, 40, 255, 50, 50, 50, 255, 60, 60, 60, 255}));
  freeDib(grey);

  DibTarget other;
  ASSERT_EQ(createDib(3, 2, 16, other), kOk);
  // out still holds the grey result from above, so the check after this one shows that a refused
  // depth clears it.
  EXPECT_FALSE(copyDibToBgra(other, out));
  EXPECT_TRUE(out.bytes.empty());
  freeDib(other);
}

std::size_t gRefusedSize = 0;
// Refuses requests of exactly one size, which lets the test pick the allocation that fails. The
// size is global because the filter is a plain function and carries no state.
bool refuseOneSize(std::size_t bytes) { return bytes != gRefusedSize; }

TEST(JpegDecode, AllocationFailures) {
  const Bytes file = colourFile();
  setAllocationFilterForTesting(refuseOneSize);
  gRefusedSize = 65536;  // the input window
  JpegHeader h;
  EXPECT_EQ(readHeader(file, h), kNoWindowMemory);
  EXPECT_EQ(ours(file).code, kNoWindowMemory);
  // A row of 16 pixels is 48 bytes, already a multiple of 4, so the bitmap takes 808 bytes. The
  // window now gets its memory, and the failure moves on to the bitmap.
  gRefusedSize = 40 + 48 * 16;  // the 16 x 16 colour bitmap
  EXPECT_EQ(ours(file).code, kOutOfMemory);
  DibTarget dib;
  EXPECT_EQ(createDib(16, 16, 24, dib), kOutOfMemory);
  // The filter holds for the whole process and has to go before the last decode here and before
  // other tests run.
  setAllocationFilterForTesting(nullptr);
  EXPECT_EQ(ours(file).code, kOk);
  // The failed decodes must have closed their sources, or the few slots would be used up over
  // time.
  EXPECT_EQ(MemorySource::slotsInUse(), 0);
}

std::size_t gLargest = 0;
bool recordAndRefuseLarge(std::size_t bytes) {
  gLargest = std::max(gLargest, bytes);
  return bytes <= 65536;
}

TEST(JpegDecode, HugeHeadersAllocateOnlyAfterTheFrameChecks) {
  auto resized = [](Bytes b, int frameMarker, uint16_t width, uint16_t height) {
    // The height comes before the width in the frame segment, each with its high byte first. The
    // marker is a parameter because a progressive frame has 0xC2 and not 0xC0.
    const std::size_t f = at(b, frameMarker);
    b[f + 5] = static_cast<uint8_t>(height >> 8);
    b[f + 6] = static_cast<uint8_t>(height);
    b[f + 7] = static_cast<uint8_t>(width >> 8);
    b[f + 8] = static_cast<uint8_t>(width);
    return b;
  };
  EncodeOptions progressive;
  progressive.progressive = true;
  struct Case {
    Bytes file;
    int code;
    std::size_t largest;
  };
  // The size_t comes first in the product so that it is computed without overflowing int. A row of
  // 98301 bytes is padded to 98304.
  const std::size_t bitmap = 40 + std::size_t{32767 * 3 + 3} / 4 * 4 * 32767;  // 3.2 GB
  const Case cases[] = {
      {resized(encode(makePicture(16, 16, 3), progressive), 0xC2, 32767, 32767), kUnsupported, 65536},
      {resized(colourFile(), 0xC0, 40000, 16), kBadSize, 65536},
      {resized(colourFile(), 0xC0, 32767, 32767), kOutOfMemory, bitmap},
  };
  setAllocationFilterForTesting(recordAndRefuseLarge);
  for (const Case& c : cases) {
    gLargest = 0;
    EXPECT_EQ(ours(c.file).code, c.code);
    // A largest request of 65536 means that only the window was asked for: the frame was refused
    // before its bitmap size could cost anything.
    EXPECT_EQ(gLargest, c.largest);
  }
  setAllocationFilterForTesting(nullptr);
}

// With each slot taken, both readHeader and decode must report the shortage and not wait. Closing
// a single one is enough for the decode to succeed.
TEST(JpegDecode, AllSourceSlotsInUse) {
  const Bytes file = colourFile();
  int slots[MemorySource::kSlots];
  for (int& s : slots) s = MemorySource::open(file);
  for (int s : slots) EXPECT_GE(s, 0);
  EXPECT_EQ(MemorySource::open(file), -1);
  JpegHeader h;
  EXPECT_EQ(readHeader(file, h), kNoSourceSlot);
  DibTarget dib;
  ASSERT_EQ(createDib(16, 16, 24, dib), kOk);
  EXPECT_EQ(decode(file, dib), kNoSourceSlot);
  MemorySource::close(slots[2]);
  EXPECT_EQ(decode(file, dib), kOk);
  freeDib(dib);
  // The slot closed above is closed once more here. That does no harm, since decode has given it
  // back and nobody has opened it since.
  for (int s : slots) MemorySource::close(s);
  EXPECT_EQ(MemorySource::slotsInUse(), 0);
}

// A read gives as many bytes as are left and 0 at the end, while -1 means the slot is not open.
// Seeking to 5, just behind the last byte, is allowed; 6 is not.
TEST(MemorySource, ReadsStopAtTheEnd) {
  const Bytes bytes = {1, 2, 3, 4, 5};
  const int s = MemorySource::open(bytes);
  ASSERT_GE(s, 0);
  uint8_t out[8] = {};
  EXPECT_EQ(MemorySource::read(s, out, 3), 3);
  EXPECT_EQ(MemorySource::read(s, out, 8), 2);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(MemorySource::read(s, out, 8), 0);
  EXPECT_TRUE(MemorySource::seek(s, 5));
  EXPECT_FALSE(MemorySource::seek(s, 6));
  EXPECT_TRUE(MemorySource::seek(s, 1));
  EXPECT_EQ(MemorySource::read(s, out, 1), 1);
  EXPECT_EQ(out[0], 2);
  MemorySource::close(s);
  EXPECT_EQ(MemorySource::read(s, out, 1), -1);
  EXPECT_FALSE(MemorySource::seek(s, 0));
  MemorySource::close(s);  // closing twice is harmless
  MemorySource::close(-3);
}

// --- concurrency ---------------------------------------------------------------

TEST(JpegDecode, ConcurrentDecodesTakeTurns) {
  const Bytes colour = encode(makePicture(64, 48, 3, 20), restartEvery(3));
  const Bytes grey = encode(makePicture(33, 17, 1, 20));
  const Result expectColour = ours(colour);
  const Result expectGrey = ours(grey);
  ASSERT_EQ(expectColour.code, kOk);
  ASSERT_EQ(expectGrey.code, kOk);
  constexpr int kThreads = 4;
  // Each thread writes only its own element, and the main thread reads them after the joins, so no
  // lock is needed.
  int mismatches[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // At the same step, neighbouring threads decode different files. If decodes shared state
        // without taking turns, the mix of size and component count would spoil the pixels.
        const bool useGrey = (i + t) % 2 == 0;
        const Result r = ours(useGrey ? grey : colour);
        if (r.code != kOk || r.pixels.bytes != (useGrey ? expectGrey : expectColour).pixels.bytes)
          ++mismatches[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// --- the inverse transform -----------------------------------------------------

double exactIdct(const int32_t* f, int x, int y) {
  // The coefficients are in natural order, row v and column u, not in zigzag order. The level
  // shift of 128 is not added, so results are signed: a DC coefficient of 1024 alone gives 0.5 *
  // 1024 / 4 = 128 everywhere.
  double sum = 0;
  for (int v = 0; v < 8; ++v) {
    for (int u = 0; u < 8; ++u) {
      const double cu = u == 0 ? std::sqrt(0.5) : 1.0;
      const double cv = v == 0 ? std::sqrt(0.5) : 1.0;
      sum += cu * cv * f[v * 8 + u] * std::cos((2 * x + 1) * u * M_PI / 16) *
             std::cos((2 * y + 1) * v * M_PI / 16);
    }
  }
  return sum / 4;
}

// Both kernels: the portable one and the one the scan runs (SSE2 on x86-64).
using Kernel = void (*)(const int32_t*, int32_t*);
class InverseDct : public ::testing::TestWithParam<Kernel> {};

TEST_P(InverseDct, WithinOneOfTheExactTransform) {
  std::mt19937 rng(11);
  double worst = 0;
  // Only keeps the largest error seen; the one assertion at the end then speaks for the basis
  // functions and the random blocks together.
  auto check = [&](const int32_t* f) {
    int32_t out[64];
    GetParam()(f, out);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) worst = std::max(worst, std::abs(out[y * 8 + x] - exactIdct(f, x, y)));
    }
  };
  int32_t f[64];
  // Each basis function alone at the largest magnitudes valid data carries.
  for (int i = 0; i < 64; ++i) {
    for (int32_t value : {1024, -1024, 1, -1, 333}) {
      std::fill(f, f + 64, 0);
      f[i] = value;
      check(f);
    }
  }
  // Photograph-like blocks (energy falling with frequency) and uniform ones.
  for (int trial = 0; trial < 4000; ++trial) {
    for (int i = 0; i < 64; ++i) {
      const int u = i % 8, v = i / 8;
      // Odd trials spread each coefficient evenly up to 1024. Even ones shrink with frequency,
      // from 801 at u = v = 0 to 54 at u = v = 7.
      const int range = trial % 2 ? 1024 : 1 + 800 / (1 + u + v);
      // The remainder is between 0 and 2 * range, so the coefficient is between -range and range,
      // both included.
      f[i] = static_cast<int32_t>(rng() % (2 * range + 1)) - range;
      // Clears about two in three of the high frequencies, to give blocks with the many zeros that
      // quantisation leaves.
      if (trial % 2 == 0 && u + v > 4 && rng() % 3 != 0) f[i] = 0;
    }
    check(f);
  }
  EXPECT_LE(worst, 1.0);
}

TEST_P(InverseDct, ExtremeInputsAreSafe) {
  int32_t f[64];
  int32_t out[64];
  // These values are far outside the range tested above. Accuracy is not asked for here, only that
  // the arithmetic does not overflow and the results stay within 4194304 either way.
  for (int32_t value : {INT32_MAX, INT32_MIN, 40000, -40000}) {
    std::fill(f, f + 64, value);
    GetParam()(f, out);  // no overflow (the sanitizer build checks)
    for (int32_t o : out) EXPECT_LE(std::abs(o), 1 << 22);
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, InverseDct, ::testing::Values(&inverseDct, &scanInverseDct),
                         [](const ::testing::TestParamInfo<Kernel>& kernel) {
                           return std::string(kernel.index == 0 ? "Portable" : "Scan");
                         });

}  // namespace
}  // namespace kwm::jpeg
