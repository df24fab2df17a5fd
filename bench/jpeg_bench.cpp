// Decoding JPEG files (1024 x 768 and 2048 x 2048, each in 4:2:0, 4:2:2, 4:4:4
// and grey) with our decoder against libjpeg-turbo decoding the same file in
// the same run. Both write 3-byte blue-green-red pixels (grey: one byte) into
// a bitmap made once outside the timing; libjpeg runs its defaults (accurate
// integer IDCT, smooth upsampling). The "x_libjpeg" counter is the median of
// our decode times over the median of libjpeg's, from rounds that alternate
// the two, so that a change in the machine's load falls on both sides alike;
// lower is better, target at most 1.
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

enum class Sampling { k420, k422, k444, kGrey };
struct Picture {
  int width;
  int height;
  Sampling sampling;
};
// A picture is known everywhere by its index here: it is the benchmark argument, the slot in
// testFile's cache and the row of kPictureNames, so both lists must change together and in the
// same order.
constexpr Picture kPictures[] = {{1024, 768, Sampling::k420},  {1024, 768, Sampling::k422},
                                 {1024, 768, Sampling::k444},  {1024, 768, Sampling::kGrey},
                                 {2048, 2048, Sampling::k420}, {2048, 2048, Sampling::k422},
                                 {2048, 2048, Sampling::k444}, {2048, 2048, Sampling::kGrey}};
const char* const kPictureNames[] = {"1024x768 4:2:0",  "1024x768 4:2:2",  "1024x768 4:4:4",
                                     "1024x768 grey",   "2048x2048 4:2:0", "2048x2048 4:2:2",
                                     "2048x2048 4:4:4", "2048x2048 grey"};
bool grey(const Picture& p) { return p.sampling == Sampling::kGrey; }
int bytesPerPixel(const Picture& p) { return grey(p) ? 1 : 3; }
constexpr int kPictureCount = static_cast<int>(std::size(kPictures));

// libjpeg sees only a pointer to base. onError casts that pointer back to Errors to reach jump,
// which works only while base stays the first member.
struct Errors {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
// libjpeg requires error_exit not to return. The jump lands at the setjmp of the function that
// made the libjpeg call, which must still be running.
void onError(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }

// A photograph-like picture: smooth shading, edges and some grain, quality 85.
std::vector<uint8_t> makeFile(const Picture& p) {
  const int kWidth = p.width;
  const int kHeight = p.height;
  {
    std::vector<uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    // A fixed seed makes each picture's pixels the same in every run.
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
          seed = seed * 1664525u + 1013904223u;
          // The terms are a wave of at most 90 either way, a checkerboard of 64 x 48 cells adding
          // 30 or -30, and grain from the top four bits of seed, 0 to 15 less 8, so -8 to 7. The
          // extremes are 128 - 90 - 30 - 8 = 0 and 128 + 90 + 30 + 7 = 255.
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
    // With a null buffer and zero size, jpeg_mem_dest allocates the output itself and leaves it to
    // the caller to free.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Armed before the first libjpeg call that can fail, creation included; an error then ends the
    // bench.
    if (setjmp(errors.jump)) std::abort();
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so the input format has to be set first and
    // any changes to quality or sampling come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    // Compacting in place works because the write position i never passes the read position 3i +
    // 1. The colour space is set again since the defaults were chosen for three components.
    if (grey(p)) {
      // The green channel as the grey picture.
      for (std::size_t i = 0; i < static_cast<std::size_t>(kWidth) * kHeight; ++i) rgb[i] = rgb[3 * i + 1];
      info.input_components = 1;
      info.in_color_space = JCS_GRAYSCALE;
      jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    }
    // The chroma components keep factors of 1 x 1, so the first component's factors alone decide
    // the subsampling: 2 x 2 is 4:2:0, 2 x 1 is 4:2:2 and 1 x 1 is 4:4:4. This follows the colour
    // space calls, which reset the factors.
    info.comp_info[0].h_samp_factor = p.sampling == Sampling::k444 || grey(p) ? 1 : 2;
    info.comp_info[0].v_samp_factor = p.sampling == Sampling::k420 ? 2 : 1;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row =
          rgb.data() + static_cast<std::size_t>(info.next_scanline) * kWidth * info.input_components;
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Only after jpeg_finish_compress do out and size describe the complete file.
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
  }
}

// Each file is encoded on first request and kept, an empty slot meaning not yet made.
const std::vector<uint8_t>& testFile(int picture) {
  static std::vector<uint8_t> files[kPictureCount];
  if (files[picture].empty()) files[picture] = makeFile(kPictures[picture]);
  return files[picture];
}

// The caller provides room for width x height pixels of one or three bytes, with no padding
// between rows.
void libjpegDecode(const std::vector<uint8_t>& file, int width, uint8_t* pixels) {
  jpeg_decompress_struct info{};
  Errors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  if (setjmp(errors.jump)) std::abort();
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&info, TRUE);
  const int bytes = info.num_components == 1 ? 1 : 3;
  // jpeg_read_header picks a default output space, so the override belongs between it and
  // jpeg_start_decompress. Grey files keep their one-byte default.
  if (bytes == 3) info.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + static_cast<std::size_t>(info.output_scanline) * width * bytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
}

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Takes a copy because nth_element reorders it. The list must not be empty; of 7 values it returns
// the fourth smallest.
double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The argument picks the picture of kPictures.
void BM_KwmDecode(benchmark::State& state) {
  const int picture = static_cast<int>(state.range(0));
  const Picture& p = kPictures[picture];
  state.SetLabel(kPictureNames[picture]);
  const std::vector<uint8_t>& file = testFile(picture);
  kwm::jpeg::DibTarget dib;
  if (kwm::jpeg::createDib(static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height),
                           static_cast<uint32_t>(8 * bytesPerPixel(p)), dib) != kwm::jpeg::kOk) {
    state.SkipWithError("createDib failed");
    return;
  }
  std::vector<uint8_t> pixels(static_cast<std::size_t>(p.width) * p.height * bytesPerPixel(p));
  // A failed decode is reported as -1, which no elapsed time can be.
  auto ours = [&] {
    const auto start = Clock::now();
    const bool ok = kwm::jpeg::decode(file, dib) == kwm::jpeg::kOk;
    benchmark::ClobberMemory();
    const double t = seconds(start);
    return ok ? t : -1.0;
  };
  auto theirs = [&] {
    const auto start = Clock::now();
    libjpegDecode(file, p.width, pixels.data());
    benchmark::ClobberMemory();
    return seconds(start);
  };
  for (auto _ : state) {
    const double t = ours();
    if (t < 0) {
      state.SkipWithError("decode failed");
      break;
    }
    state.SetIterationTime(t);
  }
  // Interleaved rounds: about 20 million pixels' worth on each side.
  const int rounds = std::max(7, 20 * 1024 * 1024 / (p.width * p.height)) | 1;
  // The count is forced odd so that the median is a real middle value: 1024 x 768 gives 26, made
  // 27, and 2048 x 2048 gives 5, raised to 7.
  std::vector<double> mine, reference;
  // One unrecorded run of each side keeps first-touch costs out of the samples.
  ours();
  theirs();
  for (int i = 0; i < rounds; ++i) {
    mine.push_back(ours());
    reference.push_back(theirs());
  }
  // Throughput counts decoded pixel bytes, not the compressed size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * p.width * p.height * bytesPerPixel(p));
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["x_libjpeg"] = median(mine) / median(reference);
  kwm::jpeg::freeDib(dib);
}

void BM_LibjpegDecode(benchmark::State& state) {
  const int picture = static_cast<int>(state.range(0));
  const Picture& p = kPictures[picture];
  state.SetLabel(kPictureNames[picture]);
  std::vector<uint8_t> pixels(static_cast<std::size_t>(p.width) * p.height * bytesPerPixel(p));
  for (auto _ : state) {
    const auto start = Clock::now();
    libjpegDecode(testFile(picture), p.width, pixels.data());
    benchmark::ClobberMemory();
    state.SetIterationTime(seconds(start));
  }
}

void BM_InverseDct(benchmark::State& state) {
  int32_t coefficients[64] = {};
  int32_t samples[64];
  // Fills every third coefficient, 22 of the 64, with fixed values from -100 to 99; index 3 gets
  // 111 - 100 = 11.
  for (int i = 0; i < 64; i += 3) coefficients[i] = (i * 37) % 200 - 100;
  for (auto _ : state) {
    kwm::jpeg::inverseDct(coefficients, samples);
    benchmark::DoNotOptimize(samples);
  }
}

}  // namespace

// DenseRange includes its upper end, hence the count less one.
BENCHMARK(BM_KwmDecode)->DenseRange(0, kPictureCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecode)->DenseRange(0, kPictureCount - 1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InverseDct);
BENCHMARK_MAIN();
