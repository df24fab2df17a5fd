// Decoding JPEG files (1024 x 768 4:2:0, and 2048 x 2048 in 4:2:0 and 4:4:4)
// with our decoder against libjpeg-turbo decoding the same file in the same
// run. Both write 3-byte blue-green-red pixels into a bitmap made once outside
// the timing; libjpeg runs its defaults (accurate integer IDCT, smooth
// upsampling). The "x_libjpeg" counter is our time per decode divided by
// libjpeg's on the same file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "jpeg/idct.h"
#include "jpeg/jpeg_decoder.h"

// After our headers: jpeglib.h defines TRUE and FALSE as macros, which would
// break the platform layer's constants of the same names.
#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Picture {
  int width;
  int height;
  bool subsampled;  // 4:2:0 if set, else 4:4:4
};
// The position in this table is the benchmark argument and the index into the per-picture caches
// of files and reference times, all sized or ranged from kPictureCount.
constexpr Picture kPictures[] = {{1024, 768, true}, {2048, 2048, true}, {2048, 2048, false}};
constexpr int kPictureCount = static_cast<int>(std::size(kPictures));

// base has to stay the first member: libjpeg passes back only a pointer to it, and onError casts
// that pointer to the whole struct to reach jump.
struct Errors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
// libjpeg requires that error_exit does not return, so control leaves by a jump to the setjmp of
// the running encode or decode, which then aborts.
void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }

// A photograph-like picture: smooth shading, edges and some grain, quality 85.
std::vector<uint8_t> makeFile(const Picture& p) {
  const int kWidth = p.width;
  const int kHeight = p.height;
  {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
          // The seed is fixed and unsigned arithmetic wraps, so each run encodes the same picture.
          seed = seed * 1664525u + 1013904223u;
          // The top four bits of the seed give 0 to 15, so the grain is -8 to 7. The extremes are
          // 128 - 90 - 30 - 8 = 0 and 128 + 90 + 30 + 7 = 255, which leaves the clamp below as a
          // guard.
          double v = 128 + 90 * std::sin(x * 0.011 * (c + 1)) * std::cos(y * 0.017) +
                     ((x / 64 + y / 48) % 2 ? 30 : -30) + static_cast<int>(seed >> 28) - 8;
          rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3 + c] = static_cast<uint8_t>(v < 0     ? 0
                                                                                         : v > 255 ? 255
                                                                                                   : v);
        }
      }
    }
    jpeg_compress_struct info{};
    Errors errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    // Starting from null and 0 makes jpeg_mem_dest allocate and grow the buffer itself with
    // malloc; the caller then owns it, hence the free below.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) std::abort();
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    // Must follow jpeg_set_defaults, which sets the sampling factors itself. Chroma stays at 1 x
    // 1, so luma at 2 x 2 gives 4:2:0 and luma at 1 x 1 gives 4:4:4.
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = p.subsampled ? 2 : 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.next_scanline) * kWidth * 3;
      jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last bytes and stores the final out and size, so the copy can only be
    // made afterwards.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
  }
}

const std::vector<uint8_t>& testFile(int picture) {
  // An empty entry means not yet encoded. Entries are filled once and live until exit, so the
  // returned references stay valid.
  static std::vector<uint8_t> files[kPictureCount];
  if (files[picture].empty()) files[picture] = makeFile(kPictures[picture]);
  return files[picture];
}

// width must be the file's own width and pixels must hold width * height * 3 bytes, since rows are
// written without padding.
void libjpegDecode(const std::vector<uint8_t>& file, int width, uint8_t* pixels) {
  jpeg_decompress_struct info{};
  Errors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  if (setjmp(errors.jump)) std::abort();
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  // Set between reading the header, which picks a default output colour space, and starting the
  // decode, which fixes it.
  info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + static_cast<std::size_t>(info.output_scanline) * width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

// Seconds per libjpeg decode, averaged over many runs like every measurement
// it divides.
double referenceSeconds(int picture) {
  static double seconds[kPictureCount] = {};
  // Zero marks a picture not measured yet. The run count falls with size: 50 for 1024 x 768, and
  // 50 * 786432 / 4194304 = 9 for 2048 x 2048.
  if (seconds[picture] == 0) {
    const Picture& p = kPictures[picture];
    std::vector<uint8_t> pixels(static_cast<std::size_t>(p.width) * p.height * 3);
    // About 50 million pixels' worth, whatever the size.
    const int runs = std::max(5, 50 * 1024 * 768 / (p.width * p.height));
    // An untimed decode first, which also encodes the file if needed, so neither that nor
    // first-touch costs enter the average.
    libjpegDecode(testFile(picture), p.width, pixels.data());
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i) libjpegDecode(testFile(picture), p.width, pixels.data());
    seconds[picture] = std::chrono::duration<double>(Clock::now() - start).count() / runs;
  }
  return seconds[picture];
}

template <typename Decode>
void measure(benchmark::State& state, int picture, Decode decode) {
  const Picture& p = kPictures[picture];
  // Fetched before the loop, because the first call for a picture runs a whole series of libjpeg
  // decodes.
  const double reference = referenceSeconds(picture);
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    decode();
    benchmark::ClobberMemory();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    total += elapsed;
  }
  // Throughput counts decoded pixel bytes, not the compressed file's.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.width * p.height * 3);
  state.counters["file_bytes"] = static_cast<double>(testFile(picture).size());
  if (state.iterations() > 0)
    state.counters["x_libjpeg"] = total / static_cast<double>(state.iterations()) / reference;
}

// The argument picks the picture: 0 1024 x 768 4:2:0, 1 2048 x 2048 4:2:0,
// 2 2048 x 2048 4:4:4.
void BM_KwmDecode(benchmark::State& state) {
  const int picture = static_cast<int>(state.range(0));
  const Picture& p = kPictures[picture];
  const std::vector<uint8_t>& file = testFile(picture);
  kwm::jpeg::DibTarget dib;
  if (kwm::jpeg::createDib(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height), 24, dib) !=
      kwm::jpeg::kOk) {
    state.SkipWithError("createDib failed");
    return;
  }
  measure(state, picture, [&] {
    // The status is checked on every decode, as a failed one would otherwise count as a fast one.
    if (kwm::jpeg::decode(file, dib) != kwm::jpeg::kOk) state.SkipWithError("decode failed");
  });
  kwm::jpeg::freeDib(dib);
}

// Runs through the same measure as our decoder, so its x_libjpeg should sit near 1; the distance
// from 1 shows the noise of the run.
void BM_LibjpegDecode(benchmark::State& state) {
  const int picture = static_cast<int>(state.range(0));
  const Picture& p = kPictures[picture];
  std::vector<uint8_t> pixels(static_cast<std::size_t>(p.width) * p.height * 3);
  measure(state, picture, [&] { libjpegDecode(testFile(picture), p.width, pixels.data()); });
}

void BM_InverseDct(benchmark::State& state) {
  int32_t coefficients[64] = {};
  int32_t samples[64];
  // Fills every third coefficient, 22 of 64, with mixed signs between -100 and 99: index 0 gets
  // -100, index 3 gets 111 - 100 = 11.
  for (int i = 0; i < 64; i += 3) coefficients[i] = (i * 37) % 200 - 100;
  for (auto _ : state) {
    kwm::jpeg::inverseDct(coefficients, samples);
    benchmark::DoNotOptimize(samples);
  }
}

}  // namespace

// Manual time is needed because measure reports each iteration through SetIterationTime;
// BM_InverseDct does not, and keeps the library's own timing.
BENCHMARK(BM_KwmDecode)->DenseRange(0, kPictureCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecode)->DenseRange(0, kPictureCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseDct);
BENCHMARK_MAIN();
