/*
 * Works out, pixel by pixel, what one triangle should leave in a colour and depth buffer. Coverage
 * is decided exactly in 64-bit integers, while depth, colour and texture coordinates are computed
 * in double from weights built on the same edge function. A covered pixel passes through depth
 * test, vertex colour, colour map, second map, specular, fog and blend in that order, and may be
 * dropped at the depth test or just before the writes. The target's buffers are the only state
 * carried between calls, so the order of triangles matters for blending and for equal depths.
 */
#include "reference_raster.h"

#include <algorithm>
#include <cmath>

#include "raster/state_bits.h"

namespace kwm::raster::test {

namespace {

// Edge function of a -> b at p, in 1/16 pixel units.
int64_t edge(const ScreenVertex& a, const ScreenVertex& b, int64_t px, int64_t py) {
  // Widening before the subtraction keeps the products in 64 bits. With y growing downwards, a =
  // (0, 0), b = (16, 0) and p = (0, 16) give 256: positive means p is below a rightward edge.
  return (int64_t{b.x} - a.x) * (py - a.y) - (int64_t{b.y} - a.y) * (px - a.x);
}

// Valid only for edges whose interior is on the positive side: an upward edge is then a left edge,
// and a horizontal one running right is a top edge.
bool topLeft(const ScreenVertex& a, const ScreenVertex& b) {
  const int64_t dx = int64_t{b.x} - a.x;
  const int64_t dy = int64_t{b.y} - a.y;
  return dy < 0 || (dy == 0 && dx > 0);
}

double ch(uint32_t word, int shift) { return static_cast<double>((word >> shift) & 0xFF); }

// Halves round up, so 127.5 gives 128; clamping first keeps the result within 0 to 255.
uint32_t roundByte(double v) { return static_cast<uint32_t>(std::floor(std::clamp(v, 0.0, 255.0) + 0.5)); }

// The texel under (u, v): floor(u x width), wrapped or clamped.
uint32_t texel(const RasterTexture* t, double u, double v) {
  // A missing map reads as opaque white.
  if (t == nullptr || t->pixels == nullptr || t->width <= 0 || t->height <= 0) return 0xFFFFFFFFu;
  auto index = [&](double c, int size) {
    auto i = static_cast<int64_t>(std::floor(c * size));
    if (t->wrap == TextureWrap::Repeat) {
      i %= size;
      // The remainder keeps the sign of i: at size 8, c = -0.25 gives -2, which wraps to texel 6.
      if (i < 0) i += size;
    } else {
      // A coordinate of exactly 1.0 gives i = size, one past the last texel.
      i = std::clamp<int64_t>(i, 0, size - 1);
    }
    return i;
  };
  const int pitch = t->pitch > 0 ? t->pitch : t->width;
  return t->pixels[index(v, t->height) * pitch + index(u, t->width)];
}

// Lets the second map be skipped when missing, since the white from texel() would add the whole
// tint.
bool present(const RasterTexture* t) {
  return t != nullptr && t->pixels != nullptr && t->width > 0 && t->height > 0;
}

}  // namespace

bool referenceCovers(const ScreenTriangle& t, int px, int py) {
  const ScreenVertex& a = t.v[0];
  // Swapping the last two vertices of a negative triangle puts the interior on the positive side
  // of all three edges, as topLeft() requires.
  const bool ccw = edge(t.v[0], t.v[1], t.v[2].x, t.v[2].y) > 0;
  const ScreenVertex& b = ccw ? t.v[1] : t.v[2];
  const ScreenVertex& c = ccw ? t.v[2] : t.v[1];
  const int64_t sx = 16 * int64_t{px} + 8;
  const int64_t sy = 16 * int64_t{py} + 8;
  const ScreenVertex* ring[3] = {&a, &b, &c};
  if (edge(a, b, c.x, c.y) == 0) return false;
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex& p = *ring[i];
    const ScreenVertex& q = *ring[(i + 1) % 3];
    const int64_t e = edge(p, q, sx, sy);
    // Neighbours on either side of a shared edge walk it in opposite directions, so topLeft()
    // holds for just one of them and a centre on the edge is drawn once.
    if (e < 0 || (e == 0 && !topLeft(p, q))) return false;
  }
  return true;
}

void referenceTriangle(ReferenceTarget& target, const ScreenTriangle& t, const ReferenceState& s) {
  const ScreenVertex* v = t.v;
  const double area = static_cast<double>(edge(v[0], v[1], v[2].x, v[2].y));
  if (area == 0.0) return;
  const uint32_t st = s.state;
  for (int py = 0; py < target.height; ++py) {
    for (int px = 0; px < target.width; ++px) {
      if (!referenceCovers(t, px, py)) continue;
      const int64_t sx = 16 * int64_t{px} + 8;
      const int64_t sy = 16 * int64_t{py} + 8;
      // Barycentric weight of vertex i: the edge opposite it, over the area.
      double w[3];
      // The vertices keep their given order here; for a negative triangle both edge value and area
      // are negative, so the weights still come out between 0 and 1.
      w[0] = static_cast<double>(edge(v[1], v[2], sx, sy)) / area;
      w[1] = static_cast<double>(edge(v[2], v[0], sx, sy)) / area;
      w[2] = static_cast<double>(edge(v[0], v[1], sx, sy)) / area;
      auto lerp = [&](auto get) { return w[0] * get(v[0]) + w[1] * get(v[1]) + w[2] * get(v[2]); };

      const size_t at = static_cast<size_t>(py) * target.width + px;
      uint32_t zv = 0;
      if (s.depthTest) {
        const double z =
            lerp([&](const ScreenVertex& x) { return (double{x.depth} - s.depthNear) * s.depthScale; });
        // Clamping comes before the cast because converting an out-of-range double is undefined.
        // With the default near and scale, depth 134217728 becomes 2147483647.
        zv = static_cast<uint32_t>(std::clamp(std::floor(z), 0.0, 4294967295.0));
        // Equal depth passes, so the later triangle wins a tie.
        if (zv > target.depth[at]) continue;
      }

      double r, g, b, a;
      if (st & kStateGouraud) {
        r = lerp([](const ScreenVertex& x) { return ch(x.diffuse, 16); });
        g = lerp([](const ScreenVertex& x) { return ch(x.diffuse, 8); });
        b = lerp([](const ScreenVertex& x) { return ch(x.diffuse, 0); });
        a = lerp([](const ScreenVertex& x) { return ch(x.diffuse, 24); });
      } else {
        // Flat shading takes vertex 0 as given, whatever the winding.
        r = ch(v[0].diffuse, 16);
        g = ch(v[0].diffuse, 8);
        b = ch(v[0].diffuse, 0);
        a = ch(v[0].diffuse, 24);
      }
      // Kept apart from alpha, which the colour map may lower; the blend needs both.
      const double colorAlpha = a;
      double alpha = a;
      const double q = lerp([](const ScreenVertex& x) { return double{x.rhw}; });
      // u x rhw and rhw are linear on the screen, u itself is not. Midway between u = 0, rhw = 1
      // and u = 1, rhw = 0.5 this gives 0.25 / 0.75 = 1/3, not 1/2. q must not be zero.
      auto perspective = [&](auto get) {
        return lerp([&](const ScreenVertex& x) { return get(x) * double{x.rhw}; }) / q;
      };
      if (st & kStateColorMap) {
        const uint32_t tx =
            texel(s.texture[0], perspective([](const ScreenVertex& x) { return double{x.u0}; }),
                  perspective([](const ScreenVertex& x) { return double{x.v0}; }));
        const double ta = (st & kStateTextureAlpha) ? ch(tx, 24) : 255.0;
        if (st & kStateUnmodulated) {
          r = ch(tx, 16);
          g = ch(tx, 8);
          b = ch(tx, 0);
        } else {
          // 128 is the neutral level: texel 200 with colour 64 gives 100, and with 255 it
          // saturates at 255.
          r = std::min(255.0, ch(tx, 16) * r / 128.0);
          g = std::min(255.0, ch(tx, 8) * g / 128.0);
          b = std::min(255.0, ch(tx, 0) * b / 128.0);
        }
        alpha = ta * colorAlpha / 255.0;
      }
      // Blended, an added reflection is not weighed by alpha (glass shows it).
      double addR = 0.0, addG = 0.0, addB = 0.0;
      if ((st & (kStateAddMap | kStateModulateMap)) && present(s.texture[1])) {
        const uint32_t tx =
            texel(s.texture[1], perspective([](const ScreenVertex& x) { return double{x.u1}; }),
                  perspective([](const ScreenVertex& x) { return double{x.v1}; }));
        // Adding wins if both flags are set.
        if (st & kStateAddMap) {
          addR = ch(tx, 16) * ch(s.tint, 16) / 255.0;
          addG = ch(tx, 8) * ch(s.tint, 8) / 255.0;
          addB = ch(tx, 0) * ch(s.tint, 0) / 255.0;
          if (!(st & kStateBlend)) {
            r = std::min(255.0, r + addR);
            g = std::min(255.0, g + addG);
            b = std::min(255.0, b + addB);
          }
        } else {
          // Here 255 is neutral, so this map can only darken.
          r = r * ch(tx, 16) / 255.0;
          g = g * ch(tx, 8) / 255.0;
          b = b * ch(tx, 0) / 255.0;
        }
      }
      if (st & kStateSpecular) {
        r = std::min(255.0, r + lerp([](const ScreenVertex& x) { return ch(x.specular, 16); }));
        g = std::min(255.0, g + lerp([](const ScreenVertex& x) { return ch(x.specular, 8); }));
        b = std::min(255.0, b + lerp([](const ScreenVertex& x) { return ch(x.specular, 0); }));
      }
      // The specular word's top byte is the fog factor: 255 leaves the pixel clear, 0 gives pure
      // fog colour.
      const double f =
          (st & kStateFog) ? lerp([](const ScreenVertex& x) { return ch(x.specular, 24); }) / 255.0 : 1.0;
      const double fogR = ch(s.fogColor, 16), fogG = ch(s.fogColor, 8), fogB = ch(s.fogColor, 0);
      // Blended, a pixel of alpha 0 that adds no reflection is not drawn: it
      // leaves colour and depth as they were.
      if ((st & kStateBlend) && roundByte(alpha) == 0 &&
          roundByte(addR) + roundByte(addG) + roundByte(addB) == 0) {
        continue;
      }
      // Must stay after the discard above, or clear texels would hide what is drawn behind them
      // later.
      if (s.depthTest && !(st & kStateNoDepthWrite)) target.depth[at] = zv;
      uint32_t pixel;
      if (st & kStateBlend) {
        const double A = alpha / 255.0;
        const double k = colorAlpha / 255.0;
        const uint32_t d = target.color[at];
        // The colour is weighed by k, without the texture's alpha, so it suits texels already
        // multiplied by their alpha. Fog is weighed by A to add no more than the pixel's share.
        // With r = 200, k = A = f = 0.5, fogR = 100 and no reflection, pr is 50 + 25 = 75; over a
        // destination of 100 the result is 125.
        const double pr = std::min(255.0, r * k + addR) * f + fogR * A * (1.0 - f);
        const double pg = std::min(255.0, g * k + addG) * f + fogG * A * (1.0 - f);
        const double pb = std::min(255.0, b * k + addB) * f + fogB * A * (1.0 - f);
        pixel = (roundByte(alpha + ch(d, 24) * (1.0 - A)) << 24) |
                (roundByte(pr + ch(d, 16) * (1.0 - A)) << 16) | (roundByte(pg + ch(d, 8) * (1.0 - A)) << 8) |
                roundByte(pb + ch(d, 0) * (1.0 - A));
      } else {
        pixel = 0xFF000000u | (roundByte(r * f + fogR * (1.0 - f)) << 16) |
                (roundByte(g * f + fogG * (1.0 - f)) << 8) | roundByte(b * f + fogB * (1.0 - f));
      }
      target.color[at] = pixel;
    }
  }
}

}  // namespace kwm::raster::test
