/*
 * Makes JPEG files in memory and decodes them in two independent ways for comparison. Computed
 * pictures go through encode, which drives libjpeg with the chosen options, and fixtureSet bundles
 * named results. referenceDecode leaves the whole decoding to libjpeg, while exactDecode takes
 * only the coefficients from it and does the transform, upsampling and colour conversion itself;
 * both give rows from the top, in B, G, R order for colour. A library error jumps back into the
 * function that made the call, which cleans up and returns an empty result. No state is kept
 * between calls, so equal arguments give equal pictures.
 */
#include "jpeg_fixtures.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h wants size_t and FILE declared first.
#include <jpeglib.h>

namespace kwm::jpegtest {
namespace {

// base must stay the first member: the library holds only a pointer to it, and onError casts that
// pointer back to the whole struct.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg does not allow error_exit to return, so it jumps to the setjmp of the running function,
// which must still be active.
void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void quiet(j_common_ptr, int) {}

// jpeg_std_error fills in every handler, so the two replacements have to come after it. Callers
// install the result before creating the library object, because creation can already report
// errors.
jpeg_error_mgr* installErrors(ErrorManager& e) {
  jpeg_error_mgr* base = jpeg_std_error(&e.base);
  e.base.error_exit = onError;
  e.base.emit_message = quiet;
  return base;
}

// A linear congruential generator modulo 2^32, by unsigned wrap-around. The low bits of such a
// generator repeat after short periods, so the lowest 8 are dropped.
uint32_t next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace

// The first component rises from left to right, the second from top to bottom, and the third falls
// towards the bottom right corner; a wave of up to 30 lies over each. Without noise values stay
// within 10 to 220. Noise 60 adds next() % 121 - 60, that is -60 to 60, and the clamp then
// matters. The max(1, ...) avoids dividing by zero in a picture one pixel wide or high.
Picture makePicture(int width, int height, int components, int noise, uint32_t seed) {
  Picture p{width, height, components,
            std::vector<uint8_t>(static_cast<std::size_t>(width) * height * components)};
  uint32_t state = seed;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        const double fx = static_cast<double>(x) / std::max(1, width - 1);
        const double fy = static_cast<double>(y) / std::max(1, height - 1);
        double v = 40 +
                   150 * (c == 0   ? fx
                          : c == 1 ? fy
                                   : 1 - fx * fy) +
                   30 * std::sin(0.37 * x + 1.3 * c) * std::cos(0.23 * y);
        if (noise > 0) v += static_cast<int>(next(state) % (2 * noise + 1)) - noise;
        p.at(x, y, c) = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
      }
    }
  }
  return p;
}

Picture flatPicture(int width, int height, int components, uint8_t value) {
  return Picture{width, height, components,
                 std::vector<uint8_t>(static_cast<std::size_t>(width) * height * components, value)};
}

Bytes jfifPayload() {
  // "JFIF\0", version 1.01, aspect-ratio units, density 1 x 1, no thumbnail.
  return Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
}

Bytes encode(const Picture& picture, const EncodeOptions& options) {
  jpeg_compress_struct info{};
  ErrorManager errors;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  info.err = installErrors(errors);
  // setjmp returns 0 on the first pass; a library error below comes back here with 1.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&info);
  // With a null buffer and size 0 the library allocates and grows the memory itself. out and
  // outSize are final only after jpeg_finish_compress, and the caller frees the buffer.
  jpeg_mem_dest(&info, &out, &outSize);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = picture.components;
  info.in_color_space = picture.components == 1 ? JCS_GRAYSCALE : options.ycbcrInput ? JCS_YCbCr : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first, and they overwrite the sampling,
  // restart, coding and header fields, so the options are applied afterwards.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, options.forceBaseline ? TRUE : FALSE);
  if (picture.components == 3) {
    info.comp_info[0].h_samp_factor = options.lumaH;
    info.comp_info[0].v_samp_factor = options.lumaV;
    info.comp_info[1].h_samp_factor = options.cbH;
    info.comp_info[1].v_samp_factor = options.cbV;
    info.comp_info[2].h_samp_factor = options.crH;
    info.comp_info[2].v_samp_factor = options.crV;
  }
  info.restart_interval = options.restartInterval;
  info.optimize_coding = options.optimize ? TRUE : FALSE;
  info.write_JFIF_header = options.jfif ? TRUE : FALSE;
  info.dct_method = JDCT_ISLOW;
  if (options.progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  // Extra markers may only be written between the start and the first scanline. The library's own
  // JFIF header, if enabled, is already out by then.
  for (const Marker& m : options.markers) {
    jpeg_write_marker(&info, m.code, m.payload.data(), static_cast<unsigned>(m.payload.size()));
  }
  const std::size_t row = static_cast<std::size_t>(picture.width) * picture.components;
  while (info.next_scanline < info.image_height) {
    JSAMPROW line = const_cast<JSAMPROW>(picture.samples.data() + info.next_scanline * row);
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes result(out, out + outSize);
  std::free(out);
  return result;
}

Decoded referenceDecode(const Bytes& jpeg) {
  jpeg_decompress_struct info{};
  ErrorManager errors;
  Decoded d;
  info.err = installErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_EXT_BGR;
  // Chroma samples are repeated instead of interpolated, which is also how exactDecode scales them
  // up.
  info.do_fancy_upsampling = FALSE;
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  d.width = static_cast<int>(info.output_width);
  d.height = static_cast<int>(info.output_height);
  d.components = info.output_components;
  d.samples.resize(static_cast<std::size_t>(d.width) * d.height * d.components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW line =
        d.samples.data() + static_cast<std::size_t>(info.output_scanline) * d.width * d.components;
    jpeg_read_scanlines(&info, &line, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

// Slow but direct: each sample is the full 64-term inverse DCT sum in floating point, rounded
// once. It serves as a yardstick without the rounding steps of an integer transform.
Decoded exactDecode(const Bytes& jpeg) {
  jpeg_decompress_struct info{};
  ErrorManager errors;
  info.err = installErrors(errors);
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return {};
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&info, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&info);

  struct Plane {
    int h, v, stride;
    std::vector<uint8_t> samples;
  };
  const int count = info.num_components;
  std::vector<Plane> planes(static_cast<std::size_t>(count));
  int maxH = 1;
  int maxV = 1;
  double basis[8][8];  // basis[x][u] = C(u)/2 cos((2x + 1) u pi / 16)
  for (int x = 0; x < 8; ++x) {
    for (int u = 0; u < 8; ++u)
      basis[x][u] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * M_PI / 16);
  }
  for (int c = 0; c < count; ++c) {
    jpeg_component_info& comp = info.comp_info[c];
    Plane& p = planes[static_cast<std::size_t>(c)];
    // A single component is not interleaved: its blocks simply cover the picture.
    p.h = count == 1 ? 1 : comp.h_samp_factor;
    p.v = count == 1 ? 1 : comp.v_samp_factor;
    maxH = std::max(maxH, p.h);
    maxV = std::max(maxV, p.v);
    // Planes hold whole blocks, so they can be wider than the picture: 37 pixels at full
    // resolution need 5 blocks, a stride of 40. The surplus is never copied out.
    p.stride = static_cast<int>(comp.width_in_blocks) * 8;
    p.samples.resize(static_cast<std::size_t>(p.stride) * comp.height_in_blocks * 8);
    const JQUANT_TBL* q = comp.quant_table;
    for (JDIMENSION by = 0; by < comp.height_in_blocks; ++by) {
      JBLOCKARRAY rows =
          (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[c], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < comp.width_in_blocks; ++bx) {
        const JCOEF* block = rows[0][bx];
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int v = 0; v < 8; ++v) {
              for (int u = 0; u < 8; ++u)
                sum += basis[y][v] * basis[x][u] * block[v * 8 + u] * q->quantval[v * 8 + u];
            }
            // Coefficients and quantisers are both in natural order, so one index serves both. A
            // block with only a dequantised DC of 80 gives 80 / 8 = 10, and the level shift makes
            // it 138.
            p.samples[(by * 8 + y) * static_cast<std::size_t>(p.stride) + bx * 8 + x] =
                static_cast<uint8_t>(std::clamp(std::lround(sum) + 128, 0L, 255L));
          }
        }
      }
    }
  }
  Decoded d;
  d.width = static_cast<int>(info.image_width);
  d.height = static_cast<int>(info.image_height);
  d.components = count == 1 ? 1 : 3;
  d.samples.resize(static_cast<std::size_t>(d.width) * d.height * d.components);
  // Maps a picture position to the plane's own grid by integer division. With half-width chroma,
  // columns 4 and 5 both read sample 2.
  auto sample = [&](int c, int x, int y) {
    const Plane& p = planes[static_cast<std::size_t>(c)];
    return static_cast<int32_t>(
        p.samples[static_cast<std::size_t>(y * p.v / maxV) * p.stride + x * p.h / maxH]);
  };
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      uint8_t* out = &d.samples[(static_cast<std::size_t>(y) * d.width + x) * d.components];
      if (count == 1) {
        out[0] = static_cast<uint8_t>(sample(0, x, y));
        continue;
      }
      // Fixed point with 14 fraction bits: 45940 / 2 / 16384 is about 1.402. The offsets are the
      // factors times 127.5, not 128, so luma 100 with both chromas at 128 gives red 101, green 99
      // and blue 101. Division truncates towards zero and the shift for green rounds down, so the
      // forms are not interchangeable.
      const int32_t luma = sample(0, x, y), cb = sample(1, x, y), cr = sample(2, x, y);
      const int32_t r = luma + ((45940 * cr - 5857350) / 2 + 8192) / 16384;
      const int32_t b = luma + ((58064 * cb - 7403160) / 2 + 8192) / 16384;
      const int32_t g = luma + (((8192 - (23400 * cr - 2983500) / 2) + (1437690 - 11276 * cb) / 2) >> 14);
      out[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
      out[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
      out[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

// Returns the offset of the 0xFF byte of the first such segment, or -1. The walk starts after the
// two-byte start marker and steps by the big-endian length, which counts itself but not the
// marker: a 16-byte segment at 2 leads to 20. It ends at 0xDA, since the coded data behind it has
// no lengths.
long findMarker(const Bytes& jpeg, int code) {
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const int m = jpeg[at + 1];
    if (m == code) return static_cast<long>(at);
    if (m == 0xDA) return -1;
    at += 2 + (static_cast<std::size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
  }
  return -1;
}

// The offset of the first coded byte, or -1 without a scan. For three components the scan header
// length is 12, so the data begins 14 bytes after the marker.
long entropyStart(const Bytes& jpeg) {
  const long sos = findMarker(jpeg, 0xDA);
  if (sos < 0) return -1;
  return sos + 2 +
         (static_cast<long>(jpeg[static_cast<std::size_t>(sos) + 2]) << 8 |
          jpeg[static_cast<std::size_t>(sos) + 3]);
}

std::vector<std::pair<std::string, Bytes>> fixtureSet() {
  EncodeOptions s420;
  s420.lumaH = s420.lumaV = 2;
  EncodeOptions restarts = s420;
  // With 16 x 16 units the 40 x 24 picture has 3 x 2 = 6 of them, so an interval of 2 puts two
  // restart markers in the data.
  restarts.restartInterval = 2;
  EncodeOptions progressive;
  progressive.progressive = true;
  EncodeOptions wide;
  // Quality 5 scales the standard tables by 10, which takes entries past 255; they stay so only
  // because baseline is not forced.
  wide.quality = 5;
  wide.forceBaseline = false;
  EncodeOptions optimised;
  optimised.quality = 100;
  optimised.optimize = true;
  EncodeOptions app1First;
  // The library would write its own JFIF segment ahead of the others, so it is switched off and
  // the list supplies one after the 0xE1 segment.
  app1First.jfif = false;
  app1First.markers = {{0xE1, Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M'}}, {0xE0, jfifPayload()}};
  return {
      {"grey_5x9.jpg", encode(makePicture(5, 9, 1))},
      {"colour_444_37x29.jpg", encode(makePicture(37, 29, 3))},
      {"colour_420_37x29.jpg", encode(makePicture(37, 29, 3), s420)},
      {"colour_420_restart2.jpg", encode(makePicture(40, 24, 3), restarts)},
      {"progressive.jpg", encode(makePicture(16, 16, 3), progressive)},
      {"extended_16bit_tables.jpg", encode(makePicture(24, 16, 3), wide)},
      {"optimised_q100.jpg", encode(makePicture(24, 24, 3, 60), optimised)},
      {"app1_before_jfif.jpg", encode(makePicture(8, 8, 3), app1First)},
  };
}

}  // namespace kwm::jpegtest
