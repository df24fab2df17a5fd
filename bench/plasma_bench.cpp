// Regenerating a plasma picture of 256 x 256 and of 1024 x 1024 pixels (the
// generator a changed ImagePlasma runs on its next frame), against a plain
// per-pixel value noise of the same size in the same run: a lattice of
// random values every 16 pixels, hashed per corner and blended bilinearly into
// two colours, written as the same 4-byte pixels. The plasma runs the
// hexagon layout with a displaced lookup, a smooth warp curve and five
// weighted fields, about what a page shows. The "x_value_noise" counter is the
// plasma's time per picture over the value noise's; lower is better (no
// target: the plasma does several times the work per pixel by design).
//
// The regeneration is off the frame's path unless a parameter changed; that
// is a test (tests/renderer/plasma_frame_test.cpp), not a measurement.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "images/plasma_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
using kwm::images::PlasmaParameters;

PlasmaParameters parameters(int subdiv) {
  PlasmaParameters p;
  p.subdivHoriz = p.subdivVert = subdiv;
  p.cellSubdivHoriz = p.cellSubdivVert = subdiv - 3;
  p.type = kwm::images::PlasmaType::hexagons;
  p.distortion = 0.8f;
  p.roughness = 1;
  p.aWeights[6] = 0.0f;
  p.aWeights[9] = 1.0f;
  p.aWeights[12] = 1.2f;
  p.aWeights[14] = 0.4f;
  p.bWeights[7] = 0.0f;
  p.bWeights[13] = 1.0f;
  p.bWeights[10] = 0.5f;
  p.warps[2] = {true, {{0.0f, 0.0f}, {0.5f, 0.35f}, {1.0f, 1.0f}}};
  p.warps[3] = {false, {{0.0f, 0.0f}, {1.0f, 1.0f}}};
  return p;
}

uint32_t latticeHash(uint32_t x, uint32_t y) {
  uint32_t h = x * 374761393u + y * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// The baseline: value noise on a 16-pixel lattice that wraps at the size.
void valueNoise(int size, std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(size) * size * 4);
  const int cells = std::max(1, size / 16);
  for (int y = 0; y < size; ++y) {
    const int cy = y / 16;
    const float fy = static_cast<float>(y % 16) / 16.0f;
    for (int x = 0; x < size; ++x) {
      const int cx = x / 16;
      const float fx = static_cast<float>(x % 16) / 16.0f;
      auto corner = [&](int i, int j) {
        return static_cast<float>(latticeHash(static_cast<uint32_t>((cx + i) % cells),
                                              static_cast<uint32_t>((cy + j) % cells)) &
                                  0xFFFF) /
               65535.0f;
      };
      const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * fx;
      const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * fx;
      const float v = top + (bottom - top) * fy;
      uint8_t* o = &out[(static_cast<size_t>(y) * size + x) * 4];
      o[0] = static_cast<uint8_t>(40.0f + 180.0f * v);
      o[1] = static_cast<uint8_t>(200.0f - 150.0f * v);
      o[2] = static_cast<uint8_t>(255.0f * v);
      o[3] = 255;
    }
  }
}

// Seconds per value-noise picture, averaged over about 20 million pixels.
double referenceSeconds(int size) {
  std::vector<uint8_t> out;
  valueNoise(size, out);
  const int runs = std::max(3, 20 * 1024 * 1024 / (size * size));
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) {
    valueNoise(size, out);
    benchmark::DoNotOptimize(out.data());
  }
  return std::chrono::duration<double>(Clock::now() - start).count() / runs;
}

// The argument is the subdivision: 8 (256 x 256) or 10 (1024 x 1024).
void BM_PlasmaRegenerate(benchmark::State& state) {
  const int subdiv = static_cast<int>(state.range(0));
  const int size = 1 << subdiv;
  const PlasmaParameters p = parameters(subdiv);
  const double reference = referenceSeconds(size);
  std::vector<uint8_t> out;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!kwm::images::generatePlasma(p, out)) state.SkipWithError("generatePlasma refused");
    benchmark::DoNotOptimize(out.data());
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    total += elapsed;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * size * size);
  if (state.iterations() > 0)
    state.counters["x_value_noise"] = total / static_cast<double>(state.iterations()) / reference;
}

void BM_ValueNoise(benchmark::State& state) {
  const int size = 1 << state.range(0);
  std::vector<uint8_t> out;
  for (auto _ : state) {
    valueNoise(size, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * size * size);
}

}  // namespace

BENCHMARK(BM_PlasmaRegenerate)->Arg(8)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueNoise)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
