// Fill rate of the rasteriser: a 640 x 480 frame covered by 2400 triangles
// (16 x 16 pixel cells, two triangles each, where set-up and span start-up
// weigh in as they do in a scene), and the same frame covered by two
// triangles (the span loops alone), drawn with one state word per case so
// that each case runs one span routine. "pixels_per_second" is the fill
// rate; "vs_fill" is the routine's time per frame over that of std::fill on the
// same frame, measured in the same run, so the number compares like with like
// across machines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "raster/raster_state.h"
#include "raster/state_bits.h"

namespace {

using namespace kwm::raster;

constexpr int kW = 640;
constexpr int kH = 480;
constexpr int kCell = 16;

struct Case {
  const char* name;
  uint32_t state;
  bool gouraud;  // distinct vertex colours
  bool depth;
};
const Case kCases[] = {
    {"flat", 0, false, false},
    {"flat depth", 0, false, true},
    {"gouraud", kStateGouraud, true, false},
    {"gouraud depth", kStateGouraud, true, true},
    {"gouraud blend", kStateGouraud | kStateBlend, true, true},
    {"textured unmodulated", kStateColorMap, false, true},
    {"textured gouraud", kStateColorMap | kStateGouraud, true, true},
    {"textured gouraud fog", kStateColorMap | kStateGouraud | kStateFog, true, true},
    {"textured gouraud blend", kStateColorMap | kStateTextureAlpha | kStateGouraud | kStateBlend, true, true},
    {"textured specular", kStateColorMap | kStateGouraud | kStateSpecular, true, true},
    {"colour and reflection", kStateColorMap | kStateAddMap | kStateGouraud, true, true},
};

ScreenVertex vertex(int x, int y, bool gouraud, float u, float v) {
  ScreenVertex s;
  s.x = x * 16;
  s.y = y * 16;
  s.depth = 1000.0f + static_cast<float>(x + y);
  s.rhw = 1.0f / (1.0f + static_cast<float>(y) / kH);
  const uint32_t c = gouraud ? 0x60000000u + static_cast<uint32_t>(x * 0x101 + y * 0x10000) : 0;
  s.diffuse = 0xE0000000u | (gouraud ? (c & 0xFFFFFF) | 0x404040u : 0x808080u);
  s.specular = gouraud ? 0x80302010u + static_cast<uint32_t>(y) * 0x1000000u / 4 : kPlainSpecular;
  s.u0 = u;
  s.v0 = v;
  s.u1 = v;
  s.v1 = u;
  return s;
}

std::vector<ScreenTriangle> grid(bool gouraud, int cellW, int cellH) {
  std::vector<ScreenTriangle> t;
  for (int y = 0; y < kH; y += cellH) {
    for (int x = 0; x < kW; x += cellW) {
      const float u0 = static_cast<float>(x) / 64.0f, v0 = static_cast<float>(y) / 64.0f;
      const float u1 = u0 + cellW / 64.0f, v1 = v0 + cellH / 64.0f;
      const ScreenVertex a = vertex(x, y, gouraud, u0, v0);
      const ScreenVertex b = vertex(x + cellW, y, gouraud, u1, v0);
      const ScreenVertex c = vertex(x + cellW, y + cellH, gouraud, u1, v1);
      const ScreenVertex d = vertex(x, y + cellH, gouraud, u0, v1);
      t.push_back({{a, b, c}});
      t.push_back({{a, c, d}});
    }
  }
  return t;
}

std::vector<uint32_t> texture() {
  std::vector<uint32_t> t(64 * 64);
  for (int i = 0; i < 64 * 64; ++i) t[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  return t;
}

double fillSeconds(std::vector<uint32_t>& frame) {
  const auto start = std::chrono::steady_clock::now();
  constexpr int kRounds = 20;
  for (int i = 0; i < kRounds; ++i) {
    std::fill(frame.begin(), frame.end(), 0xFF000000u + static_cast<uint32_t>(i));
    benchmark::DoNotOptimize(frame.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void fill(benchmark::State& st, int cellW, int cellH) {
  const Case& c = kCases[st.range(0)];
  st.SetLabel(c.name);
  std::vector<uint32_t> frame(kW * kH, 0xFF000000u);
  const std::vector<uint32_t> texels = texture();
  const RasterTexture tex{texels.data(), 64, 64, 0, TextureWrap::Repeat};
  RasterState rs;
  rs.bind(frame.data(), kW * 4, kW, kH);
  rs.setRendererBits(0);
  rs.setDepthTest(c.depth);
  rs.setItemState(c.state);
  rs.setTexture(0, &tex);
  rs.setTexture(1, &tex);
  const std::vector<ScreenTriangle> tris = grid(c.gouraud, cellW, cellH);
  double drawn = 0.0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : st) {
    if (c.depth) rs.clearDepth();
    for (const ScreenTriangle& t : tris) rs.drawTriangle(t);
    benchmark::DoNotOptimize(frame.data());
    drawn += 1.0;
  }
  const double perFrame =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / drawn;
  st.counters["pixels_per_second"] =
      benchmark::Counter(static_cast<double>(kW * kH) * drawn, benchmark::Counter::kIsRate);
  st.counters["vs_fill"] = perFrame / fillSeconds(frame);
}
void BM_Fill(benchmark::State& st) { fill(st, kCell, kCell); }
void BM_FillLarge(benchmark::State& st) { fill(st, kW, kH); }
BENCHMARK(BM_Fill)->DenseRange(0, static_cast<int>(std::size(kCases)) - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillLarge)
    ->DenseRange(0, static_cast<int>(std::size(kCases)) - 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
