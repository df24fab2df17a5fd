// The rasteriser's thread pool: a frame of draws with changing state drawn on
// 1, 2, 5 and 15 threads gives the same words, colour and depth, as the plain
// state drawing every triangle in order.
#include <gtest/gtest.h>

#include <random>

#include "raster/raster_pool.h"
#include "raster/raster_state.h"
#include "raster/state_bits.h"
#include "test_support.h"

namespace kwm::raster::test {
namespace {

constexpr int kW = 61;
constexpr int kH = 47;

// The frame's triangles in the pipeline's indexed form, vertices shared as a
// mesh's are.
struct IndexedFrame {
  std::vector<ScreenVertex> vertices;
  std::vector<IndexedTriangle> triangles;
  void add(const ScreenTriangle& t) {
    const auto base = static_cast<uint32_t>(vertices.size());
    for (const ScreenVertex& v : t.v) vertices.push_back(v);
    const int32_t lo = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
    const int32_t hi = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
    triangles.push_back({{base, base + 1, base + 2}, lo, hi});
  }
};

IndexedFrame frameTriangles() {
  IndexedFrame f;
  std::mt19937 rng(26);
  std::uniform_real_distribution<float> px(-6.0f, 68.0f);
  std::uniform_real_distribution<float> depth(10.0f, 250000000.0f);
  std::uniform_int_distribution<uint32_t> color(0, 0xFFFFFFFF);
  for (int i = 0; i < 120; ++i) {
    ScreenTriangle r;
    for (ScreenVertex& v : r.v) {
      // Some triangles tall, most a few rows high, as a mesh's are.
      const float x = px(rng);
      const float y = i % 4 == 0 ? px(rng) * 0.75f : std::fmod(x * 7.0f, 47.0f) + px(rng) * 0.05f;
      v = at(x, y, color(rng) | (i % 3 == 0 ? 0xFF000000u : 0x30000000u), depth(rng),
             1.0f / (1.0f + static_cast<float>(rng() % 50)));
      v.specular = color(rng);
      v.u0 = static_cast<float>(rng() % 400) / 100.0f - 1.0f;
      v.v0 = static_cast<float>(rng() % 400) / 100.0f - 1.0f;
    }
    f.add(r);
  }
  // Edge-on and one-row triangles, and one reaching far beyond the buffer.
  f.add(tri(at(3, 20.5f), at(50, 20.5f), at(20, 20.5f)));
  f.add(tri(at(3, 30.4f), at(50, 30.6f), at(20, 30.5f)));
  f.add(tri(at(-300, -100), at(900, 5), at(20, 700)));
  return f;
}

// Draws of the frame: each a run of triangles with its own state, and a depth
// clear in the middle, as the flush makes them.
struct Draw {
  uint32_t first, count;
  uint32_t item;
  bool depthTest;
  bool textured;
  bool clearDepthBefore;
};
const Draw kDraws[] = {
    {0, 30, 0, false, false, false},
    {30, 25, kItemTextured, true, true, true},
    {55, 20, kItemTransparent | kItemFogged, true, false, false},
    {75, 30, kItemTextured | kItemTextureAlpha | kItemTransparent, true, true, false},
    {105, 18, kItemSeparateSpecular, false, false, false},
};

// Draws the frame through `pool`, or straight with the state when null.
void drawFrame(Frame& frame, RasterPool* pool, const IndexedFrame& f, const RasterTexture& texture) {
  RasterState& s = frame.state;
  s.setFogColor(0x406080);
  if (pool) pool->begin(f.vertices, f.triangles);
  for (const Draw& d : kDraws) {
    if (d.clearDepthBefore) {
      if (pool) {
        pool->clearDepth();
      } else {
        s.clearDepth();
      }
    }
    s.setItem(d.item);
    s.setDepthTest(d.depthTest);
    s.setTexture(0, d.textured ? &texture : nullptr);
    if (pool) {
      pool->draw(d.first, d.count);
    } else {
      for (uint32_t i = d.first; i < d.first + d.count; ++i) {
        const IndexedTriangle& t = f.triangles[i];
        s.drawTriangle(f.vertices[t.v[0]], f.vertices[t.v[1]], f.vertices[t.v[2]]);
      }
    }
  }
  if (pool) pool->finish();
}

TEST(RasterPool, SameWordsAtEveryThreadCount) {
  const IndexedFrame f = frameTriangles();
  const std::vector<uint32_t> texels = patternTexels(8, 8, true);
  RasterTexture texture{texels.data(), 8, 8, 0, TextureWrap::Repeat, TextureFilter::Linear};

  Frame plain(kW, kH, 0xFF102030u);
  drawFrame(plain, nullptr, f, texture);
  const std::vector<uint32_t> depth(plain.state.depthBuffer(), plain.state.depthBuffer() + kW * kH);

  for (const int threads : {1, 2, 5, 15}) {
    Frame frame(kW, kH, 0xFF102030u);
    RasterPool pool(frame.state);
    pool.setThreads(threads);
    // Two frames: the second finds the workers waiting from the first.
    for (int round = 0; round < 2; ++round) {
      std::fill(frame.pixels.begin(), frame.pixels.end(), 0xFF102030u);
      frame.state.clearDepth();
      drawFrame(frame, &pool, f, texture);
      EXPECT_EQ(frame.pixels, plain.pixels) << threads << " threads, frame " << round;
      const std::vector<uint32_t> got(frame.state.depthBuffer(), frame.state.depthBuffer() + kW * kH);
      EXPECT_EQ(got, depth) << threads << " threads, frame " << round;
    }
    EXPECT_EQ(pool.workersStarted(), threads - 1);
  }
}

TEST(RasterPool, ThreadSetting) {
  Frame frame(8, 8);
  RasterPool pool(frame.state);
  EXPECT_GE(pool.threads(), 1) << "one per processor";
  pool.setThreads(3);
  EXPECT_EQ(pool.threads(), 3);
  pool.setThreads(-4);
  EXPECT_EQ(pool.threadsAsked(), 0);
  pool.setThreads(1000);
  EXPECT_EQ(pool.threads(), RasterPool::kMaxThreads);
  // Nothing drawn: no worker is started.
  pool.begin({}, {});
  pool.draw(0, 10);
  pool.finish();
  EXPECT_EQ(pool.workersStarted(), 0);
}

}  // namespace
}  // namespace kwm::raster::test
