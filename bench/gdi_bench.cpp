// Presenting a 640 x 480 frame through the GDI stand-in, against a plain row
// copy of the same frame. Every blit benchmark reports its time per frame as a
// multiple of the row copy's ("x_rowcopy"), measured once in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gdi.h"

namespace {

using namespace plat;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Frame {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t{kWidth} * kHeight);
  BITMAPINFO info{};
  Frame() {
    info.bmiHeader = {40, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
  }
};

// A memory DC holding a top-down 32-bit DIB section of frame size.
struct FrameDc {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  explicit FrameDc(const Frame& frame) {
    void* bits = nullptr;
    bitmap = CreateDIBSection(dc, &frame.info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::memcpy(bits, frame.pixels.data(), frame.pixels.size() * 4);
    previous = SelectObject(dc, bitmap);
  }
  ~FrameDc() {
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

// The reference: a frame copied row by row between two page-aligned buffers.
// How far apart two blocks sit modulo 4 KiB changes the C library's copy speed
// severalfold, and the reference must not move with the heap.
struct RowCopy {
  static constexpr size_t kRow = size_t{kWidth} * 4;
  uint8_t* source = static_cast<uint8_t*>(std::aligned_alloc(4096, kRow* kHeight));
  uint8_t* target = static_cast<uint8_t*>(std::aligned_alloc(4096, kRow* kHeight));
  RowCopy() {
    std::memset(source, 0x5A, kRow * kHeight);
    std::memset(target, 0, kRow * kHeight);
  }
  RowCopy(const RowCopy&) = delete;
  RowCopy& operator=(const RowCopy&) = delete;
  ~RowCopy() {
    std::free(source);
    std::free(target);
  }
  void operator()() {
    for (size_t y = 0; y < kHeight; ++y) std::memcpy(target + y * kRow, source + y * kRow, kRow);
    benchmark::ClobberMemory();
  }
};

// Seconds per frame of the row copy, averaged over many runs like every
// measurement it divides.
double referenceSeconds() {
  static const double seconds = [] {
    RowCopy copy;
    constexpr int kRuns = 400;
    copy();
    auto start = Clock::now();
    for (int run = 0; run < kRuns; ++run) copy();
    return std::chrono::duration<double>(Clock::now() - start).count() / kRuns;
  }();
  return seconds;
}

template <typename Draw>
void measure(benchmark::State& state, Draw draw) {
  const double reference = referenceSeconds();
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    draw();
    benchmark::ClobberMemory();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    total += elapsed;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
  if (state.iterations() > 0) state.counters["x_rowcopy"] = total / double(state.iterations()) / reference;
}

void BM_RowCopy(benchmark::State& state) {
  RowCopy copy;
  measure(state, [&] { copy(); });
}

void BM_BitBlt(benchmark::State& state) {
  Frame frame;
  FrameDc source(frame);
  HDC target = createSurfaceDC(kWidth, kHeight, 32, DT_RASDISPLAY);
  measure(state, [&] { BitBlt(target, 0, 0, kWidth, kHeight, source.dc, 0, 0, SRCCOPY); });
  DeleteDC(target);
}

void BM_StretchDIBits(benchmark::State& state) {
  Frame frame;
  HDC target = createSurfaceDC(kWidth, kHeight, 32, DT_RASDISPLAY);
  measure(state, [&] {
    StretchDIBits(target, 0, 0, kWidth, kHeight, 0, 0, kWidth, kHeight, frame.pixels.data(), &frame.info,
                  DIB_RGB_COLORS, SRCCOPY);
  });
  DeleteDC(target);
}

// The printing path: the frame stretched to a page twice its size.
void BM_StretchDIBitsDoubled(benchmark::State& state) {
  Frame frame;
  HDC target = createSurfaceDC(2 * kWidth, 2 * kHeight, 32, DT_RASPRINTER);
  measure(state, [&] {
    StretchDIBits(target, 0, 0, 2 * kWidth, 2 * kHeight, 0, 0, kWidth, kHeight, frame.pixels.data(),
                  &frame.info, DIB_RGB_COLORS, SRCCOPY);
  });
  DeleteDC(target);
}

BENCHMARK(BM_RowCopy)->UseManualTime();
BENCHMARK(BM_BitBlt)->UseManualTime();
BENCHMARK(BM_StretchDIBits)->UseManualTime();
BENCHMARK(BM_StretchDIBitsDoubled)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
