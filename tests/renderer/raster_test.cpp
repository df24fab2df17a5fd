// The rasteriser against the reference, its state rules and its span
// selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "core/bit_cast.h"
#include "raster/raster_state.h"
#include "raster/state_bits.h"
#include "reference_raster.h"
#include "test_support.h"

namespace kwm::raster::test {
namespace {

constexpr int kW = 64;
constexpr int kH = 48;

// Triangles that exercise the edge cases of coverage: both windings, shared
// edges, horizontal and vertical edges on pixel centres, slivers, sub-pixel
// triangles, triangles reaching outside the buffer, and a seeded set of
// arbitrary ones.
std::vector<ScreenTriangle> triangleTable() {
  std::vector<ScreenTriangle> t = {
      tri(at(4, 4, 0xFFFF0000, 100), at(40, 8, 0xFF00FF00, 300), at(12, 40, 0xFF0000FF, 600)),
      tri(at(4, 4, 0xFFFF0000, 100), at(12, 40, 0xFF0000FF, 600), at(40, 8, 0xFF00FF00, 300)),
      tri(at(10.5f, 10.5f), at(30.5f, 10.5f), at(10.5f, 30.5f)),  // edges through centres
      tri(at(30.5f, 10.5f), at(30.5f, 30.5f), at(10.5f, 30.5f)),  // its partner across the diagonal
      tri(at(0, 20), at(63.9f, 21), at(0, 22.5f)),                // sliver
      tri(at(20.2f, 20.2f), at(20.9f, 20.3f), at(20.4f, 20.8f)),  // inside one pixel
      tri(at(-30, -10, 0xFF102030), at(90, 5, 0xFFF0E0D0), at(20, 70, 0xFF808080)),  // beyond all sides
      tri(at(50, 2), at(62, 46), at(38, 46)),
  };
  std::mt19937 rng(22);
  std::uniform_real_distribution<float> px(-8.0f, 72.0f);
  std::uniform_real_distribution<float> depth(10.0f, 250000000.0f);
  std::uniform_int_distribution<uint32_t> color(0, 0xFFFFFFFF);
  for (int i = 0; i < 24; ++i) {
    ScreenTriangle r;
    for (ScreenVertex& v : r.v) {
      v = at(px(rng), px(rng) * 0.75f, color(rng) | 0x40000000u, depth(rng),
             1.0f / (1.0f + static_cast<float>(rng() % 50)));
      v.specular = color(rng);
      v.u0 = static_cast<float>(rng() % 400) / 100.0f - 1.0f;
      v.v0 = static_cast<float>(rng() % 400) / 100.0f - 1.0f;
      v.u1 = static_cast<float>(rng() % 300) / 100.0f;
      v.v1 = static_cast<float>(rng() % 300) / 100.0f;
    }
    t.push_back(r);
  }
  return t;
}

TEST(RasterReference, CoverageMatchesExactly) {
  int index = 0;
  for (const ScreenTriangle& t : triangleTable()) {
    Frame frame(kW, kH, 0);
    frame.state.setDepthTest(false);
    frame.state.setRendererBits(0);
    frame.state.setItemState(0);
    ScreenTriangle flat = t;
    for (ScreenVertex& v : flat.v) v.diffuse = 0xFFFFFFFFu;
    frame.state.drawTriangle(flat);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(frame(x, y) != 0, referenceCovers(t, x, y))
            << "triangle " << index << " pixel " << x << "," << y;
      }
    }
    ++index;
  }
}

TEST(RasterReference, TrianglesOfAFanCoverEachPixelOnce) {
  // Eight triangles around a centre that is not on a pixel centre, with corners
  // on and off pixel centres: the top-left rule gives every pixel one owner.
  const float cx = 31.3f, cy = 23.5f;
  std::vector<ScreenVertex> ring;
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 0.785398f + 0.1f;
    ring.push_back(at(cx + 20.0f * std::cos(a), cy + 18.0f * std::sin(a)));
  }
  ring[2] = at(std::round(ring[2].x / 16.0f) + 0.5f, std::round(ring[2].y / 16.0f) + 0.5f);
  std::vector<int> count(kW * kH, 0);
  for (int i = 0; i < 8; ++i) {
    const ScreenTriangle t = tri(at(cx, cy), ring[i], ring[(i + 1) % 8]);
    Frame frame(kW, kH, 0);
    frame.state.setDepthTest(false);
    frame.state.drawTriangle(t);
    for (int p = 0; p < kW * kH; ++p) count[p] += frame.pixels[p] != 0;
  }
  int covered = 0;
  for (int p = 0; p < kW * kH; ++p) {
    EXPECT_LE(count[p], 1) << "pixel " << p % kW << "," << p / kW;
    covered += count[p];
  }
  EXPECT_GT(covered, 900);
}

// Item states (set directly, renderer bits 0) whose pixels are compared with
// the reference.
struct StateCase {
  const char* name;
  uint32_t state;
  bool alphaTexture;
};
const StateCase kStateCases[] = {
    {"flat", 0, false},
    {"gouraud", kStateGouraud, false},
    {"blend", kStateBlend | kStateGouraud, false},
    {"test only", kStateNoDepthWrite | kStateGouraud, false},
    {"specular", kStateSpecular | kStateGouraud, false},
    {"fog", kStateFog | kStateGouraud, false},
    {"fog blend", kStateFog | kStateBlend, false},
    {"colour map", kStateColorMap | kStateGouraud, false},
    {"colour map flat", kStateColorMap, false},
    {"colour map alpha blend", kStateColorMap | kStateTextureAlpha | kStateBlend | kStateGouraud, true},
    {"unmodulated", kStateColorMap | kStateUnmodulated, false},
    {"reflection", kStateAddMap | kStateTextureAlpha | kStateGouraud, false},
    {"colour and reflection", kStateColorMap | kStateAddMap | kStateGouraud | kStateFog, false},
    {"blended reflection", kStateAddMap | kStateBlend | kStateSpecular | kStateGouraud, false},
    {"second map", kStateColorMap | kStateModulateMap | kStateSpecular | kStateGouraud, false},
    {"everything",
     kStateColorMap | kStateTextureAlpha | kStateAddMap | kStateSpecular | kStateFog | kStateBlend |
         kStateGouraud,
     true},
};

TEST(RasterReference, PixelsMatchWithinRounding) {
  const std::vector<uint32_t> texels0 = patternTexels(8, 8);
  const std::vector<uint32_t> texels0a = patternTexels(8, 8, true);
  const std::vector<uint32_t> texels1 = patternTexels(5, 3);
  const RasterTexture tex1{texels1.data(), 5, 3, 0, TextureWrap::Clamp};
  const std::vector<ScreenTriangle> table = triangleTable();
  for (const StateCase& sc : kStateCases) {
    const RasterTexture tex0{sc.alphaTexture ? texels0a.data() : texels0.data(), 8, 8, 0,
                             TextureWrap::Repeat};
    Frame frame(kW, kH, 0xFF203040);
    ReferenceTarget ref(kW, kH, 0xFF203040);
    frame.state.setRendererBits(0);
    frame.state.setItemState(sc.state);
    frame.state.setFogColor(0x8090A0);
    frame.state.setTint(0xC08040);
    frame.state.setTexture(0, &tex0);
    frame.state.setTexture(1, &tex1);
    for (const ScreenTriangle& t : table) {
      ReferenceState rs;
      rs.state = frame.state.entryState(t);
      rs.fogColor = 0x8090A0;
      rs.tint = 0xC08040;
      rs.texture[0] = &tex0;
      rs.texture[1] = &tex1;
      frame.state.drawTriangle(t);
      referenceTriangle(ref, t, rs);
    }
    const Image real = frame.image();
    const Image expected{kW, kH, ref.color};
    // The real routine rounds to 8 bits after each step (the interpolated
    // colour, the modulated texel, the premultiplied colour, each blend term)
    // where the reference rounds once, so a channel may differ by 1 for each
    // rounded step that it passes through; 2 is the most any case here
    // reaches (a translucent texel blended over the frame).
    EXPECT_LE(maxChannelDifference(real, expected), 2) << sc.name;
    // Depth buffers agree to within the fixed-point stepping.
    for (size_t i = 0; i < ref.depth.size(); ++i) {
      const double d =
          std::fabs(static_cast<double>(ref.depth[i]) - static_cast<double>(frame.state.depthBuffer()[i]));
      ASSERT_LE(d, 64.0) << sc.name << " pixel " << i;
    }
  }
}

TEST(RasterState, StateWordFromItemFlags) {
  const struct {
    uint32_t item;
    int a, b;
    uint32_t state;
  } cases[] = {
      {0x80, 0, 0, 0x300004},
      {0x10, 0, 0, 0x1000},
      {0x10 | 0x200, 0, 0, 0x101000},
      {0x200, 0, 0, 0},
      {0x40, 0, 0, 0x6000},
      {0x2, 0, 0, 0x10000},
      {0x100, 0, 0, 0x80000},
      {0x800, 0, 0, 0x800000},
      {0x1000, 0, 0, 0x1000000},
      {0x2000, 0, 0, 0x2000000},
      {0x4000, 0, 0, 0x4000000},
      {0x8000, 0, 0, 0x8000000},
      {0x10000, 0, 0, 0x10000000},
      {0x400, 0, 0, 0x8000},
      {0x4, 0, 0, 0x4000},
      {0x20, 0, 0, 0x2},
      {0, 1, 0, 0x40000},
      {0, 0, 3, 0x400000},
      {0, -1, -1, 0},
      {0x1 | 0x8, 0, 0, 0},
      {0x80 | 0x10 | 0x20, 0, 0, 0x301006},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildStateWord(c.item, c.a, c.b), c.state) << std::hex << c.item;
  }
  RasterState rs;
  rs.counterA = 2;
  rs.setItem(0x20);
  EXPECT_EQ(rs.itemState(), 0x40002u);
  EXPECT_EQ(rs.rendererBits(), kStateGouraud);
}

TEST(RasterState, EntryRules) {
  auto triangle = [](uint32_t d0, uint32_t d1, uint32_t d2, uint32_t s0 = kPlainSpecular,
                     uint32_t s1 = kPlainSpecular, uint32_t s2 = kPlainSpecular) {
    ScreenTriangle t = tri(at(1, 1, d0), at(9, 1, d1), at(1, 9, d2));
    t.v[0].specular = s0;
    t.v[1].specular = s1;
    t.v[2].specular = s2;
    return t;
  };
  const struct {
    const char* name;
    uint32_t item;
    ScreenTriangle t;
    uint32_t expected;  // with renderer bits 0x4
  } cases[] = {
      {"opaque vertices drop blending", kStateBlend, triangle(0xFF102030, 0xFF405060, 0xFF708090),
       kStateGouraud},
      {"one translucent vertex keeps it", kStateBlend, triangle(0xFF102030, 0xFE405060, 0xFF708090),
       kStateBlend | kStateGouraud},
      {"a colour map keeps blending", kStateBlend | kStateColorMap,
       triangle(0xFF102030, 0xFF405060, 0xFF706070), kStateBlend | kStateColorMap | kStateGouraud},
      {"equal colours drop Gouraud", 0, triangle(0xFF405060, 0xFF405060, 0xFF405060), 0},
      {"textured equal colours keep it", kStateColorMap, triangle(0xFF404040, 0xFF404040, 0xFF404040),
       kStateColorMap | kStateGouraud},
      {"textured grey is unmodulated", kStateColorMap, triangle(0xFF808080, 0xFF808080, 0xFF808080),
       kStateColorMap | kStateUnmodulated | kStateSaturate},
      {"reflection grey", kStateAddMap, triangle(0xFF808080, 0xFF808080, 0xFF808080),
       kStateAddMap | kStateUnmodulated},
      {"no specular light", kStateSpecular, triangle(0xFF000000, 0xFF000001, 0xFF000002), kStateGouraud},
      {"some specular light", kStateSpecular,
       triangle(0xFF000000, 0xFF000001, 0xFF000002, 0xFF000000, 0xFF000100, 0xFF000000),
       kStateSpecular | kStateGouraud},
      {"specular under a second map stays", kStateSpecular | kStateModulateMap,
       triangle(0xFF000000, 0xFF000001, 0xFF000002), kStateSpecular | kStateModulateMap | kStateGouraud},
      {"no fog", kStateFog, triangle(0xFF000000, 0xFF000001, 0xFF000002), kStateGouraud},
      {"fogged vertex", kStateFog,
       triangle(0xFF000000, 0xFF000001, 0xFF000002, 0xFF000000, 0xFE000000, 0xFF000000),
       kStateFog | kStateGouraud},
      {"bright colour saturates", kStateColorMap, triangle(0x10000000, 0x10000000, 0x10008000),
       kStateColorMap | kStateGouraud | kStateSaturate},
      {"alpha alone does not", kStateColorMap, triangle(0xFF7F7F7F, 0xFF7F7F7E, 0xFF7F7F7F),
       kStateColorMap | kStateGouraud},
  };
  for (const auto& c : cases) {
    RasterState rs;
    rs.setItemState(c.item);
    EXPECT_EQ(rs.entryState(c.t), c.expected) << c.name << std::hex << " got 0x" << rs.entryState(c.t);
  }
}

TEST(Raster, OpaqueTriangleOfTransparentItemDrawsWithoutBlending) {
  Frame frame(16, 16, 0xFF0000FF);
  frame.state.setDepthTest(false);
  frame.state.setItem(kItemTransparent);
  ASSERT_TRUE(frame.state.itemState() & kStateBlend);
  const ScreenTriangle opaque = tri(at(0, 0, 0xFF60A020), at(16, 0, 0xFF60A020), at(0, 16, 0xFF60A020));
  EXPECT_FALSE(frame.state.entryState(opaque) & kStateBlend);
  frame.state.drawTriangle(opaque);
  EXPECT_EQ(frame(2, 2), 0xFF60A020u);

  // The same item with a translucent vertex blends over the blue background.
  Frame blended(16, 16, 0xFF0000FF);
  blended.state.setDepthTest(false);
  blended.state.setItem(kItemTransparent);
  const ScreenTriangle half = tri(at(0, 0, 0x8060A020), at(16, 0, 0x8060A020), at(0, 16, 0x8060A020));
  blended.state.drawTriangle(half);
  const uint32_t p = blended(2, 2);
  EXPECT_NE(p, 0xFF60A020u);
  EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x20 * 128 / 255 + 255 * 127 / 255, 1);
}

// Glass: a fully transparent surface adds its reflection to what is behind
// it, whole, and weighs it by nothing; its own colour adds nothing.
TEST(Raster, AReflectionStaysOnAFullyTransparentSurface) {
  const uint32_t texel = 0xFF406080;
  const RasterTexture tex{&texel, 1, 1, 0, TextureWrap::Repeat};
  for (const uint32_t vertex : {0x00FFFFFFu, 0x80FFFFFFu}) {
    Frame frame(16, 16, 0xFF102030);
    frame.state.setDepthTest(false);
    frame.state.setItemState(kStateAddMap | kStateBlend);
    frame.state.setTexture(1, &tex);
    frame.state.setTint(0xFFFFFF);
    const ScreenTriangle t = tri(at(0, 0, vertex), at(16, 0, vertex), at(0, 16, vertex));
    ASSERT_TRUE(frame.state.entryState(t) & kStateBlend);
    frame.state.drawTriangle(t);
    const uint32_t a = vertex >> 24;
    auto channel = [&](uint32_t surface, uint32_t behind, uint32_t reflection) {
      return std::min(255.0, surface * a / 255.0 + reflection + behind * (255 - a) / 255.0);
    };
    const uint32_t p = frame(2, 2);
    EXPECT_NEAR(static_cast<double>((p >> 16) & 0xFF), channel(0xFF, 0x10, 0x40), 1.0) << std::hex << vertex;
    EXPECT_NEAR(static_cast<double>((p >> 8) & 0xFF), channel(0xFF, 0x20, 0x60), 1.0) << std::hex << vertex;
    EXPECT_NEAR(static_cast<double>(p & 0xFF), channel(0xFF, 0x30, 0x80), 1.0) << std::hex << vertex;
    if (vertex == 0x00FFFFFFu) {
      EXPECT_EQ(p, 0xFF5080B0u);
    }
  }
}

// A blended pixel of alpha 0 is not drawn, so it writes no depth: a nearer
// see-through part drawn first leaves what lies behind it visible. A pixel
// that is drawn (some alpha, or an added reflection on clear glass) writes
// depth as before and hides the farther one.
TEST(Raster, PixelsOfAlphaZeroWriteNoDepth) {
  const uint32_t clearTexel = 0x00000000u;
  const uint32_t solidTexel = 0xFF406080u;
  const RasterTexture clearTex{&clearTexel, 1, 1, 0, TextureWrap::Repeat};
  const RasterTexture solidTex{&solidTexel, 1, 1, 0, TextureWrap::Repeat};
  const struct {
    const char* name;
    uint32_t state;
    uint32_t vertex;  // the near triangle's colour
    const RasterTexture* map;
    bool nearDrawn;
  } cases[] = {
      {"vertex alpha 0", kStateBlend, 0x00FF0000u, nullptr, false},
      {"texel alpha 0", kStateBlend | kStateColorMap | kStateTextureAlpha, 0xFF808080u, &clearTex, false},
      {"texel alpha 0, specular", kStateBlend | kStateColorMap | kStateTextureAlpha | kStateSpecular,
       0xFF808080u, &clearTex, false},
      {"vertex alpha 1", kStateBlend, 0x01FF0000u, nullptr, true},
      {"reflection on clear glass", kStateBlend | kStateAddMap, 0x00FFFFFFu, &solidTex, true},
  };
  const ScreenTriangle farT =
      tri(at(0, 0, 0xFF00FF00, 5000), at(16, 0, 0xFF00FF00, 5000), at(0, 16, 0xFF00FF00, 5000));
  for (const auto& c : cases) {
    Frame frame(16, 16, 0xFF000000u);
    frame.state.setRendererBits(0);
    frame.state.setItemState(c.state);
    frame.state.setTexture(c.state & kStateAddMap ? 1 : 0, c.map);
    ScreenTriangle nearT =
        tri(at(0, 0, c.vertex, 1000), at(16, 0, c.vertex, 1000), at(0, 16, c.vertex, 1000));
    for (ScreenVertex& v : nearT.v) v.specular = 0xFF404040u;
    ASSERT_TRUE(frame.state.entryState(nearT) & kStateBlend) << c.name;
    frame.state.drawTriangle(nearT);
    const uint32_t depthAfterNear = frame.state.depthBuffer()[3 * 16 + 3];
    EXPECT_EQ(depthAfterNear != 0xFFFFFFFFu, c.nearDrawn) << c.name;
    EXPECT_EQ(frame(3, 3) != 0xFF000000u, c.nearDrawn) << c.name;
    frame.state.setItemState(0);
    frame.state.setTexture(0, nullptr);
    frame.state.setTexture(1, nullptr);
    frame.state.drawTriangle(farT);
    EXPECT_EQ(frame(3, 3) == 0xFF00FF00u, !c.nearDrawn) << c.name;
  }
}

TEST(Raster, FlatGreyTexturedTriangleShowsTheTextureUnchanged) {
  const std::vector<uint32_t> texels = patternTexels(8, 8);
  const RasterTexture tex{texels.data(), 8, 8, 0, TextureWrap::Repeat};
  Frame frame(32, 32, 0);
  frame.state.setDepthTest(false);
  frame.state.setItem(kItemTextured);
  frame.state.setTexture(0, &tex);
  // Texel (i, j) fills pixels 4i..4i+3: u = x / 32 at rhw 1.
  ScreenTriangle t = tri(at(0, 0, 0xFF808080), at(32, 0, 0xFF808080), at(0, 32, 0xFF808080));
  t.v[1].u0 = 1.0f;
  t.v[2].v0 = 1.0f;
  const uint32_t state = frame.state.entryState(t);
  EXPECT_TRUE(state & kStateUnmodulated);
  EXPECT_FALSE(state & kStateGouraud);
  frame.state.drawTriangle(t);
  int checked = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x + y < 31; ++x) {
      ASSERT_EQ(frame(x, y), texels[(y / 4) * 8 + x / 4]) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 400);

  // Modulating by the same grey through the Gouraud path gives the same
  // pixels: a channel of 0x80 is the modulation's one.
  Frame gouraud(32, 32, 0);
  gouraud.state.setDepthTest(false);
  gouraud.state.setItemState(kStateColorMap | kStateGouraud);
  gouraud.state.setTexture(0, &tex);
  gouraud.state.setFeatures(kStateColorMap | kStateGouraud);
  ScreenTriangle g = t;
  g.v[2].diffuse = 0xFF808081;  // keeps Gouraud: the colours differ in one bit
  gouraud.state.drawTriangle(g);
  EXPECT_EQ(gouraud(3, 3), frame(3, 3));
}

// A square of `size` pixels showing the whole texture once (u and v from 0 to
// 1 at rhw 1), at the texel's own colour (flat 0xFF808080).
void drawTextureSquare(Frame& frame, const RasterTexture& tex, int size) {
  frame.state.setDepthTest(false);
  frame.state.setItem(kItemTextured);
  frame.state.setTexture(0, &tex);
  const auto s = static_cast<float>(size);
  ScreenTriangle a = tri(at(0, 0, 0xFF808080), at(s, 0, 0xFF808080), at(0, s, 0xFF808080));
  a.v[1].u0 = 1.0f;
  a.v[2].v0 = 1.0f;
  ScreenTriangle b = tri(at(s, 0, 0xFF808080), at(s, s, 0xFF808080), at(0, s, 0xFF808080));
  b.v[0].u0 = b.v[1].u0 = 1.0f;
  b.v[1].v0 = b.v[2].v0 = 1.0f;
  frame.state.drawTriangle(a);
  frame.state.drawTriangle(b);
}

// Bilinear filtering weighs the four texels around each pixel centre; at the
// edges repeat blends with the opposite side and clamp holds the edge texel.
TEST(Raster, LinearFilterWeighsTheFourNearestTexels) {
  // 2 x 2 texels of distinct channels, magnified 8 times.
  const std::vector<uint32_t> texels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  const struct {
    TextureWrap wrap;
    TextureFilter filter;
  } cases[] = {{TextureWrap::Repeat, TextureFilter::Nearest},
               {TextureWrap::Clamp, TextureFilter::Linear},
               {TextureWrap::Repeat, TextureFilter::Linear}};
  for (const auto& c : cases) {
    const RasterTexture tex{texels.data(), 2, 2, 0, c.wrap, c.filter};
    Frame frame(16, 16, 0);
    drawTextureSquare(frame, tex, 16);
    // What each pixel should show, worked out in doubles.
    auto expected = [&](int x, int y, int shift) {
      const double pu = (x + 0.5) / 8.0 - 0.5, pv = (y + 0.5) / 8.0 - 0.5;
      auto channel = [&](int i, int j) {
        auto wrapped = [&](int k) {
          return c.wrap == TextureWrap::Repeat ? (k + 2) % 2 : std::clamp(k, 0, 1);
        };
        return static_cast<double>((texels[wrapped(j) * 2 + wrapped(i)] >> shift) & 0xFF);
      };
      if (c.filter == TextureFilter::Nearest) return channel(x / 8, y / 8);
      const int i = static_cast<int>(std::floor(pu)), j = static_cast<int>(std::floor(pv));
      const double fu = pu - i, fv = pv - j;
      return (channel(i, j) * (1 - fu) + channel(i + 1, j) * fu) * (1 - fv) +
             (channel(i, j + 1) * (1 - fu) + channel(i + 1, j + 1) * fu) * fv;
    };
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        for (int shift : {16, 8, 0}) {
          ASSERT_NEAR(static_cast<double>((frame(x, y) >> shift) & 0xFF), expected(x, y, shift), 1.5)
              << x << "," << y << " shift " << shift << " filter " << static_cast<int>(c.filter);
        }
      }
    }
  }
}

// The bilinear sample's vector form against the plain arithmetic, over
// textures of odd, single-texel and padded sizes in both wraps, and
// coordinates on and between texel centres, far out, and not numbers.
TEST(Raster, BilinearSampleMatchesThePlainArithmetic) {
  const std::vector<uint32_t> texels = patternTexels(8, 8, true);
  const struct { int32_t width, height, pitch; } sizes[] = {{8, 8, 8}, {5, 3, 8}, {1, 1, 8}, {2, 7, 8}};
  std::vector<float> coords = {0.0f,
                               -0.0f,
                               1.0f,
                               0.5f,
                               0.0625f,
                               0.99999994f,
                               -1.5f,
                               3.25f,
                               1e-30f,
                               -1e-30f,
                               8388607.5f,
                               -8388608.0f,
                               1e9f,
                               -1e9f,
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  std::mt19937 rng(26);
  std::uniform_real_distribution<float> any(-4.0f, 4.0f);
  for (int i = 0; i < 40; ++i) coords.push_back(any(rng));
  for (const auto& size : sizes) {
    for (const float repeat : {1.0f, 0.0f}) {
      internal::Sampler s;
      s.pixels = texels.data();
      s.pitch = size.pitch;
      s.width = static_cast<float>(size.width);
      s.height = static_cast<float>(size.height);
      s.maxX = size.width - 1;
      s.maxY = size.height - 1;
      s.repeat = repeat;
      for (const float u : coords) {
        for (const float v : coords) {
          ASSERT_EQ(internal::bilinearSample(s, u, v), internal::bilinearSamplePlain(s, u, v))
              << size.width << "x" << size.height << " repeat " << repeat << " at " << u << ", " << v;
        }
      }
    }
  }
}

TEST(Raster, LinearFilterAtTexelCentresReadsEachTexelUnchanged) {
  const std::vector<uint32_t> texels = patternTexels(8, 8, true);
  for (const TextureWrap wrap : {TextureWrap::Repeat, TextureWrap::Clamp}) {
    Frame nearest(8, 8, 0), linear(8, 8, 0);
    const RasterTexture plain{texels.data(), 8, 8, 0, wrap, TextureFilter::Nearest};
    const RasterTexture filtered{texels.data(), 8, 8, 0, wrap, TextureFilter::Linear};
    drawTextureSquare(nearest, plain, 8);
    drawTextureSquare(linear, filtered, 8);
    EXPECT_EQ(linear.pixels, nearest.pixels);
  }
}

TEST(Raster, MipLevelFollowsTheTexelsPerPixel) {
  const std::vector<uint32_t> texels(64 * 64, 0xFFFFFFFFu);
  std::vector<TextureLevel> levels;
  for (int32_t w = 32; w >= 1; w /= 2) levels.push_back({texels.data(), w, w});
  const RasterTexture tex{texels.data(), 64, 64, 0, TextureWrap::Repeat, TextureFilter::Nearest,
                          levels.data(), 6};
  // A right triangle of `pixels` on a side showing `span` of the texture (u
  // and v in the first pair, or the second).
  auto triangle = [](float pixels, float span, int slot) {
    ScreenTriangle t = tri(at(0, 0), at(pixels, 0), at(0, pixels));
    (slot == 0 ? t.v[1].u0 : t.v[1].u1) = span;
    (slot == 0 ? t.v[2].v0 : t.v[2].v1) = span;
    return t;
  };
  const struct {
    float pixels;
    float span;
    int slot;
    int level;
  } cases[] = {
      {64, 1, 0, 0},   // a texel per pixel
      {128, 1, 0, 0},  // magnified
      {32, 1, 0, 1},   // two texels per pixel in each direction
      {8, 1, 0, 3},    // eight
      {12, 1, 0, 2},   // 5.3 texels: 2^2.4, to the nearest level
      {8, 1, 1, 3},    // the second pair for slot 1
      {1, 4, 0, 6},    // beyond the smallest level: the smallest
      {8, 0, 0, 0},    // no texels spanned
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mipLevelFor(tex, triangle(c.pixels, c.span, c.slot), c.slot), c.level)
        << c.pixels << " " << c.span;
  }
  const RasterTexture plain{texels.data(), 64, 64, 0, TextureWrap::Repeat};
  EXPECT_EQ(mipLevelFor(plain, triangle(8, 1, 0), 0), 0) << "no mip-maps";
}

// A minified checker of single texels: the nearest texel of each pixel is a
// scatter of black and white, its mip-map level the grey average.
TEST(Raster, MinifiedTextureReadsItsMipLevel) {
  std::vector<uint32_t> texels(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      texels[static_cast<size_t>(y) * 64 + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  // Level 3, 8 x 8: each texel the average of an 8 x 8 block.
  std::vector<uint32_t> grey(8 * 8, 0xFF808080u);
  std::vector<TextureLevel> levels = {{nullptr, 32, 32}, {nullptr, 16, 16}, {grey.data(), 8, 8}};
  std::vector<uint32_t> unused(32 * 32, 0xFFFF0000u);
  levels[0].pixels = unused.data();
  levels[1].pixels = unused.data();
  for (const bool mipped : {false, true}) {
    RasterTexture tex{texels.data(), 64, 64, 0, TextureWrap::Repeat};
    if (mipped) {
      tex.mips = levels.data();
      tex.mipCount = 3;
    }
    Frame frame(8, 8, 0);
    drawTextureSquare(frame, tex, 8);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint32_t p = frame(x, y) & 0xFFFFFF;
        if (mipped) {
          ASSERT_EQ(p, 0x808080u) << x << "," << y;
        } else {
          ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;
        }
      }
    }
  }
}

// A 64 x 64 texture whose six mip levels are each one colour of its own, so
// that a pixel's colour tells which levels it read and how much of each.
struct LevelColours {
  std::vector<std::vector<uint32_t>> texels;
  std::vector<TextureLevel> levels;
  static uint32_t colour(int level) {
    return 0xFF000000u | (static_cast<uint32_t>(40 * level) << 16) |
           (static_cast<uint32_t>(250 - 35 * level) << 8) | static_cast<uint32_t>(level % 2 ? 200 : 10);
  }
  LevelColours() {
    for (int level = 0, w = 64; w >= 1; ++level, w /= 2)
      texels.emplace_back(static_cast<size_t>(w) * static_cast<size_t>(w), colour(level));
    for (size_t i = 1; i < texels.size(); ++i) {
      const auto w = static_cast<int32_t>(64 >> i);
      levels.push_back({texels[i].data(), w, w});
    }
  }
  RasterTexture texture(TextureFilter filter, TextureFilter mipFilter) const {
    RasterTexture t{texels[0].data(), 64, 64, 0, TextureWrap::Repeat, filter, levels.data(), 6};
    t.mipFilter = mipFilter;
    return t;
  }
  // A level of detail's colour in doubles: the levels either side of it
  // weighed by its fraction, within the texture's levels.
  static double expected(double lod, int shift) {
    lod = std::clamp(lod, 0.0, 6.0);
    const int i = std::min(static_cast<int>(std::floor(lod)), 5);
    const double f = lod - i;
    return ((colour(i) >> shift) & 0xFF) * (1 - f) + ((colour(i + 1) >> shift) & 0xFF) * f;
  }
};

// A 16-pixel square showing su x sv of a 64 x 64 texture: 16 su sv texels
// per pixel of area, the level of detail half the logarithm of that.
TEST(Raster, LinearMipFilterBlendsTheTwoLevelsAroundTheLevelOfDetail) {
  const LevelColours colours;
  const struct {
    float su, sv;
    double lod;
    int nearestLevel;  // what one level per triangle reads
  } cases[] = {
      {0.125f, 0.125f, -1.0, 0},     // magnified: the texture itself
      {0.25f, 0.25f, 0.0, 0},        // a texel per pixel
      {0.5f, 0.5f, 1.0, 1},          // exactly level 1
      {0.35355339f, 1.0f, 1.25, 1},  // a quarter of the way to level 2
      {1.0f, 0.5f, 1.5, 2},          // halfway: the mean of levels 1 and 2
      {0.70710678f, 1.0f, 1.75, 2},  // three quarters of the way
      {2.0f, 1.0f, 2.5, 3},          // halfway between 2 and 3
      {32.0f, 32.0f, 7.0, 6},        // beyond the smallest level: the smallest
  };
  for (const auto& c : cases) {
    for (const TextureFilter within : {TextureFilter::Nearest, TextureFilter::Linear}) {
      for (const TextureFilter between : {TextureFilter::Nearest, TextureFilter::Linear}) {
        const RasterTexture tex = colours.texture(within, between);
        Frame frame(16, 16, 0);
        frame.state.setDepthTest(false);
        frame.state.setItem(kItemTextured);
        frame.state.setTexture(0, &tex);
        ScreenTriangle a = tri(at(0, 0, 0xFF808080), at(16, 0, 0xFF808080), at(0, 16, 0xFF808080));
        a.v[1].u0 = c.su;
        a.v[2].v0 = c.sv;
        ScreenTriangle b = tri(at(16, 0, 0xFF808080), at(16, 16, 0xFF808080), at(0, 16, 0xFF808080));
        b.v[0].u0 = b.v[1].u0 = c.su;
        b.v[1].v0 = b.v[2].v0 = c.sv;
        frame.state.drawTriangle(a);
        frame.state.drawTriangle(b);
        for (int y = 0; y < 16; ++y) {
          for (int x = 0; x < 16; ++x) {
            for (int shift : {16, 8, 0}) {
              const double got = (frame(x, y) >> shift) & 0xFF;
              if (between == TextureFilter::Linear) {
                ASSERT_NEAR(got, LevelColours::expected(c.lod, shift), 1.0)
                    << "level of detail " << c.lod << " at " << x << "," << y << " shift " << shift;
                if (c.lod == 1.5) {
                  // Exactly halfway (8 texels per pixel of area): the mean, rounded.
                  const uint32_t one = (LevelColours::colour(1) >> shift) & 0xFF;
                  const uint32_t two = (LevelColours::colour(2) >> shift) & 0xFF;
                  ASSERT_EQ(got, (one + two + 1) / 2) << x << "," << y << " shift " << shift;
                }
              } else {
                ASSERT_EQ(got, (LevelColours::colour(c.nearestLevel) >> shift) & 0xFF)
                    << "level of detail " << c.lod << " at " << x << "," << y << " shift " << shift;
              }
            }
          }
        }
      }
    }
  }
}

// Under perspective each pixel has its own level of detail: against the
// texels per pixel of area worked out in doubles from the coordinates' exact
// derivatives.
TEST(Raster, LinearMipFilterFollowsEachPixelsLevelOfDetail) {
  const LevelColours colours;
  const RasterTexture tex = colours.texture(TextureFilter::Linear, TextureFilter::Linear);
  Frame frame(48, 48, 0);
  frame.state.setDepthTest(false);
  frame.state.setItem(kItemTextured);
  frame.state.setTexture(0, &tex);
  const ScreenVertex p[3] = {at(1, 1, 0xFF808080, 1000, 1.0f), at(47, 3, 0xFF808080, 1000, 0.5f),
                             at(2, 46, 0xFF808080, 1000, 0.0625f)};
  const double u[3] = {0.0, 1.5, 0.0}, v[3] = {0.0, 0.0, 6.0};
  ScreenTriangle t = tri(p[0], p[1], p[2]);
  for (int i = 0; i < 3; ++i) {
    t.v[i].u0 = static_cast<float>(u[i]);
    t.v[i].v0 = static_cast<float>(v[i]);
  }
  frame.state.drawTriangle(t);
  // Barycentric weights of a point, and from them u and v perspective-correct.
  auto weights = [&](double x, double y, double w[3]) {
    auto X = [&](int i) { return p[i].x / 16.0; };
    auto Y = [&](int i) { return p[i].y / 16.0; };
    const double d = (X(1) - X(0)) * (Y(2) - Y(0)) - (X(2) - X(0)) * (Y(1) - Y(0));
    w[1] = ((x - X(0)) * (Y(2) - Y(0)) - (X(2) - X(0)) * (y - Y(0))) / d;
    w[2] = ((X(1) - X(0)) * (y - Y(0)) - (x - X(0)) * (Y(1) - Y(0))) / d;
    w[0] = 1 - w[1] - w[2];
  };
  auto uv = [&](double x, double y, double* pu, double* pv) {
    double w[3];
    weights(x, y, w);
    double q = 0, s = 0, r = 0;
    for (int i = 0; i < 3; ++i) {
      q += w[i] * p[i].rhw;
      s += w[i] * u[i] * p[i].rhw;
      r += w[i] * v[i] * p[i].rhw;
    }
    *pu = s / q * 64;
    *pv = r / q * 64;
  };
  int checked = 0;
  double lowest = 1e9, highest = -1e9;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      double w[3];
      weights(cx, cy, w);
      if (std::min({w[0], w[1], w[2]}) < 0.02) continue;  // clear of the edges
      const double h = 1e-4;
      double ux0, vx0, ux1, vx1, uy0, vy0, uy1, vy1;
      uv(cx - h, cy, &ux0, &vx0);
      uv(cx + h, cy, &ux1, &vx1);
      uv(cx, cy - h, &uy0, &vy0);
      uv(cx, cy + h, &uy1, &vy1);
      const double area = std::fabs((ux1 - ux0) * (vy1 - vy0) - (uy1 - uy0) * (vx1 - vx0)) / (4 * h * h);
      const double lod = 0.5 * std::log2(area);
      lowest = std::min(lowest, lod);
      highest = std::max(highest, lod);
      // A channel that changes by up to 190 a level: the weight's 1/256
      // steps (0.75), rounding (0.5) and the logarithm's 1/400 (0.5).
      for (int shift : {16, 8, 0}) {
        ASSERT_NEAR((frame(x, y) >> shift) & 0xFF, LevelColours::expected(lod, shift), 1.75)
            << "level of detail " << lod << " at " << x << "," << y << " shift " << shift;
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 600);
  EXPECT_LT(lowest, 1.0) << "the near corner is sharp";
  EXPECT_GT(highest, 4.0) << "the far corner is blurred";
}

TEST(Raster, LevelOfDetailFromRhw) {
  // Within 1/400 of a level of the exact one, and exact at powers of two.
  for (float q = 1.0f / 4096; q < 64.0f; q *= 1.0371f) {
    const float base = mipLodBase(0.01, 64, 64);
    ASSERT_NEAR(mipLevelOfDetail(base, q), 0.5 * std::log2(0.01 * 64 * 64 / (double{q} * q * q)), 0.0025)
        << q;
  }
  EXPECT_EQ(mipLevelOfDetail(2.0f, 0.25f), 5.0f);
  EXPECT_EQ(mipLevelOfDetail(2.0f, 1.0f), 2.0f);
  EXPECT_LT(mipLodBase(0.0, 64, 64), -1000.0f) << "no texels spanned";
  EXPECT_GT(mipLodBase(HUGE_VAL, 64, 64), 1000.0f);
}

TEST(Raster, FeatureWordBackAndForthGivesTheFirstPixelsAgain) {
  const std::vector<uint32_t> texels = patternTexels(8, 8);
  const RasterTexture tex{texels.data(), 8, 8, 0, TextureWrap::Repeat};
  const std::vector<ScreenTriangle> table = triangleTable();
  const uint32_t words[] = {kStateColorMap | kStateGouraud | kStateFog,
                            kStateColorMap | kStateBlend | kStateSpecular, kStateAddMap | kStateGouraud};
  auto draw = [&](uint32_t word, RasterState& rs, std::vector<uint32_t>& pixels) {
    std::fill(pixels.begin(), pixels.end(), 0xFF102030u);
    rs.clearDepth();
    rs.setItemState(word);
    rs.setTexture(0, &tex);
    rs.setTexture(1, &tex);
    rs.setFogColor(0x405060);
    for (const ScreenTriangle& t : table) rs.drawTriangle(t);
  };
  std::vector<uint32_t> pixels(kW * kH);
  RasterState rs;
  rs.bind(pixels.data(), kW * 4, kW, kH);
  draw(words[0], rs, pixels);
  const std::vector<uint32_t> first = pixels;
  const uint32_t firstFeatures = rs.features();
  for (uint32_t w : words) {
    rs.setFeatures(w);
    EXPECT_EQ(rs.features(), w & kFeatureBits);
    draw(w, rs, pixels);
  }
  draw(words[1], rs, pixels);
  EXPECT_NE(pixels, first);
  rs.setFeatures(firstFeatures ^ kStateFog);
  rs.setFeatures(firstFeatures);
  draw(words[0], rs, pixels);
  EXPECT_EQ(pixels, first);
}

TEST(Raster, DepthTestKeepsTheNearerTriangleInEitherOrder) {
  const ScreenTriangle nearT =
      tri(at(0, 0, 0xFFFF0000, 1000), at(16, 0, 0xFFFF0000, 1000), at(0, 16, 0xFFFF0000, 1000));
  const ScreenTriangle farT =
      tri(at(0, 0, 0xFF00FF00, 5000), at(16, 0, 0xFF00FF00, 5000), at(0, 16, 0xFF00FF00, 5000));
  for (bool nearFirst : {true, false}) {
    Frame frame(16, 16);
    frame.state.setRendererBits(0);
    frame.state.drawTriangle(nearFirst ? nearT : farT);
    frame.state.drawTriangle(nearFirst ? farT : nearT);
    EXPECT_EQ(frame(3, 3), 0xFFFF0000u) << nearFirst;
  }
  // Off: drawing order decides; test-only: the far one still fails against
  // the near one but leaves the stored depth alone.
  Frame off(16, 16);
  off.state.setDepthTest(false);
  off.state.drawTriangle(nearT);
  off.state.drawTriangle(farT);
  EXPECT_EQ(off(3, 3), 0xFF00FF00u);
  Frame testOnly(16, 16);
  testOnly.state.setRendererBits(kStateNoDepthWrite);
  testOnly.state.drawTriangle(farT);
  testOnly.state.drawTriangle(nearT);
  EXPECT_EQ(testOnly(3, 3), 0xFFFF0000u);
  EXPECT_EQ(testOnly.state.depthBuffer()[3 * 16 + 3], 0xFFFFFFFFu);
}

TEST(Raster, DepthRangeSpreadsTheBufferOverTheFrame) {
  // Front 1, back 101, depth scale 2^28: the mapping of the pipeline.
  const DepthMapping m{1.0f, 101.0f * 268435456.0f / 100.0f};
  RasterState rs;
  std::vector<uint32_t> pixels(4 * 4);
  rs.bind(pixels.data(), 16, 4, 4);
  rs.setDepthRange(m, 10.0f, 20.0f);
  const ScreenTriangle at10 =
      tri(at(0, 0, 0xFFFFFFFF, m.depthAt(10.0f)), at(4, 0, 0xFFFFFFFF, m.depthAt(10.0f)),
          at(0, 4, 0xFFFFFFFF, m.depthAt(10.0f)));
  rs.setRendererBits(0);
  rs.drawTriangle(at10);
  EXPECT_LE(rs.depthBuffer()[0], 256u);
  rs.clearDepth();
  ScreenTriangle at20 = at10;
  for (ScreenVertex& v : at20.v) v.depth = m.depthAt(20.0f);
  rs.drawTriangle(at20);
  EXPECT_GE(rs.depthBuffer()[0], 0xFFFFFF00u);
  // Beyond the range clamps to the last value rather than wrapping.
  rs.clearDepth();
  for (ScreenVertex& v : at20.v) v.depth = m.depthAt(90.0f);
  rs.drawTriangle(at20);
  EXPECT_EQ(rs.depthBuffer()[0], 0xFFFFFFFFu);
}

TEST(Raster, NothingIsWrittenOutsideTheBoundRectangle) {
  // A 20 x 10 frame inside a 32 x 16 allocation: the guard pixels stay.
  std::vector<uint32_t> memory(32 * 16, 0x12345678u);
  RasterState rs;
  ASSERT_TRUE(rs.bind(memory.data(), 32 * 4, 20, 10));
  rs.setDepthTest(false);
  rs.drawTriangle(tri(at(-100, -100, 0xFFFFFFFF), at(300, -50, 0xFFFFFFFF), at(-50, 300, 0xFFFFFFFF)));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool inside = x < 20 && y < 10;
      EXPECT_EQ(memory[y * 32 + x] == 0xFFFFFFFFu, inside) << x << "," << y;
    }
  }
  // Words beyond the drawable range are refused whole rather than overflowing.
  std::fill(memory.begin(), memory.end(), 0u);
  ScreenTriangle huge = tri(at(0, 0), at(10, 0), at(0, 10));
  huge.v[1].x = INT32_MAX;
  rs.drawTriangle(huge);
  EXPECT_EQ(*std::max_element(memory.begin(), memory.end()), 0u);
  EXPECT_FALSE(rs.bind(memory.data(), 19 * 4, 20, 10));
  EXPECT_FALSE(rs.bind(memory.data(), 32 * 4, 0, 10));
  // Unbound: drawing is a no-op.
  rs.drawTriangle(tri(at(0, 0), at(10, 0), at(0, 10)));
}

TEST(Raster, ReciprocalTable) {
  const auto& t = reciprocalTable();
  ASSERT_EQ(t.size(), 1280u);
  EXPECT_EQ(t.front(), 4097u);  // 2^24 / 4095 = 4097.0002
  EXPECT_EQ(t.back(), 5958u);   // 2^24 / 2816 = 5957.8
  for (size_t i = 0; i < t.size(); ++i) {
    const double exact = 16777216.0 / (4095.0 - static_cast<double>(i));
    ASSERT_LE(std::fabs(t[i] - exact), 0.5) << i;
  }
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> e(-20.0f, 20.0f);
  int worst = 0;
  for (int i = 0; i < 200000; ++i) {
    const float q = std::exp2(e(rng));
    const float r = tableReciprocal(q);
    const float exact = 1.0f / q;
    const int32_t ulps = std::abs(kwm::bitCast<int32_t>(r) - kwm::bitCast<int32_t>(exact));
    worst = std::max(worst, ulps);
  }
  EXPECT_LE(worst, 3);
}

// Opaque textured spans have a form of their own; a transparent item whose
// vertices and texels are all opaque blends to the very same pixels through
// the general loop, so the two can be held against each other exactly. The
// coordinates run far out and below zero, over textures that wrap by mask
// (power-of-two sides), wrap otherwise, and clamp.
TEST(Raster, OpaqueTexturedSpansMatchTheGeneralLoop) {
  const std::vector<uint32_t> texels = patternTexels(8, 4);
  const std::vector<uint32_t> odd = patternTexels(6, 3);
  const RasterTexture textures[] = {{texels.data(), 8, 4, 0, TextureWrap::Repeat},
                                    {odd.data(), 6, 3, 0, TextureWrap::Repeat},
                                    {texels.data(), 8, 4, 0, TextureWrap::Clamp}};
  ScreenTriangle t = tri(at(1, 2, 0xFF9050C0, 1000.0f, 1.0f), at(63, 5, 0xFF20F060, 5000.0f, 0.25f),
                         at(7, 47, 0xFFFFFFFF, 3000.0f, 0.5f));
  t.v[0].u0 = -2.3f;
  t.v[0].v0 = -0.7f;
  t.v[1].u0 = 40.7f;
  t.v[1].v0 = 3.2f;
  t.v[2].u0 = -0.2f;
  t.v[2].v0 = 900000.5f;
  for (const RasterTexture& tex : textures) {
    Frame frames[2] = {Frame(kW, kH, 0xFF000000u), Frame(kW, kH, 0xFF000000u)};
    for (int blended = 0; blended < 2; ++blended) {
      RasterState& s = frames[blended].state;
      s.setTexture(0, &tex);
      s.setItem(kItemTextured | (blended ? kItemTransparent : 0u));
      ASSERT_EQ((s.entryState(t) & kStateBlend) != 0, blended == 1);
      s.drawTriangle(t);
    }
    int drawn = 0;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        ASSERT_EQ(frames[0](x, y), frames[1](x, y)) << x << "," << y;
        drawn += frames[0](x, y) != 0xFF000000u;
      }
    }
    EXPECT_GT(drawn, 1000);
  }
}

}  // namespace
}  // namespace kwm::raster::test
