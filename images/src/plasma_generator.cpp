#include "images/plasma_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/bit_cast.h"

namespace kwm::images {

namespace {

// The generator's random stream: a 32-bit linear congruential step, its low
// 23 bits made the mantissa of a float in 1..2, moved to -0.5..0.5.
class PlasmaRandom {
 public:
  explicit PlasmaRandom(int32_t seed) : s_(static_cast<uint32_t>(seed)) {}
  float next() {
    s_ = s_ * 1664525u + 1013904223u;
    return kwm::bitCast<float>(0x3F800000u | (s_ & 0x7FFFFFu)) - 1.5f;
  }

 private:
  uint32_t s_;
};

// Cell sides are kept within 2^0..2^24 pixels: a side below one pixel would
// divide by zero, and one of 2^24 is already 4096 times the largest picture,
// so larger exponents look the same while keeping the cell arithmetic exact
// in doubles.
constexpr int32_t kMaxCellExponent = 24;

int32_t cellExponent(int32_t exponent) { return std::clamp(exponent, 0, kMaxCellExponent); }

// v rounded (0.5 added, integer part taken) and wrapped into 0..n-1, n a power
// of two; values that are not finite count as 0.
int32_t wrapRounded(float v, int32_t n) {
  const float r = std::trunc(v + 0.5f);
  if (!std::isfinite(r)) return 0;
  if (std::fabs(r) < 1073741824.0f) return static_cast<int32_t>(r) & (n - 1);
  float m = std::fmod(r, static_cast<float>(n));
  if (m < 0) m += static_cast<float>(n);
  return static_cast<int32_t>(m) & (n - 1);
}

// Index arithmetic wraps by masks: every size is a power of two, and a
// two's-complement AND gives the positive remainder of a negative index too.
int64_t wrapIndex(int64_t v, int64_t n) { return v & (n - 1); }

uint8_t channelByte(float v) {
  const float b = std::floor(v * 255.0f + 0.5f);
  if (!(b > 0.0f)) return 0;
  return b >= 255.0f ? 255 : static_cast<uint8_t>(b);
}

float mix(float p, float q, float r) { return p + (q - p) * r; }

}  // namespace

float evaluateWarp(const WarpMap& map, float x) {
  const std::vector<WarpKnot>& k = map.knots;
  const size_t n = k.size();
  if (n == 0) return 0.5f;
  if (n == 1) return k[0].y;
  if (!map.smooth) {
    if (x < k[0].x) return k[0].y;
    if (x > k[n - 1].x) return k[n - 1].y;
    for (size_t i = 0; i + 1 < n; ++i) {
      const WarpKnot& a = k[i];
      const WarpKnot& b = k[i + 1];
      if (a.x <= x && x <= b.x && a.x != b.x) return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
    }
    return k[n - 1].y;
  }
  // Outside the knots the curve goes on along its first or last segment.
  if (x < k[0].x) return k[0].y + (x - k[0].x) * (k[1].y - k[0].y) / std::max(k[1].x - k[0].x, 0.001f);
  if (x > k[n - 1].x)
    return k[n - 1].y +
           (x - k[n - 1].x) * (k[n - 1].y - k[n - 2].y) / std::max(k[n - 1].x - k[n - 2].x, 0.001f);
  for (size_t i = 0; i + 1 < n; ++i) {
    const WarpKnot& a = k[i];
    const WarpKnot& b = k[i + 1];
    if (!(a.x <= x && x <= b.x && a.x != b.x)) continue;
    const float length = b.x - a.x;
    const float t = (x - a.x) / length;
    // The tangents average the segment with its neighbours. The first two
    // segments take a reflected knot for the one before, the last segment
    // for the one after, at the segment's own distance.
    float beforeY = 2.0f * a.y - b.y, beforeDistance = length;
    if (i >= 2) {
      beforeY = k[i - 1].y;
      beforeDistance = a.x - k[i - 1].x;
    }
    float afterY = 2.0f * b.y - a.y, afterDistance = length;
    if (i + 2 < n) {
      afterY = k[i + 2].y;
      afterDistance = k[i + 2].x - b.x;
    }
    const float m0 = ((b.y - a.y) + length * (a.y - beforeY) / std::max(beforeDistance, 0.001f)) / 2.0f;
    const float m1 = ((b.y - a.y) + length * (afterY - b.y) / std::max(afterDistance, 0.001f)) / 2.0f;
    const float t2 = t * t, t3 = t2 * t;
    return a.y * (2 * t3 - 3 * t2 + 1) + b.y * (3 * t2 - 2 * t3) + m0 * (t3 - 2 * t2 + t) + m1 * (t3 - t2);
  }
  return 0.0f;
}

float plasmaCellHash(float height) {
  const float scaledHeight = height * 65535.0f;
  // The integer part; heights stay far inside this range, the limit only
  // keeps the conversion defined.
  const auto q = static_cast<int32_t>(std::clamp(scaledHeight, -2147483520.0f, 2147483520.0f));
  const uint32_t z = (static_cast<uint32_t>(q) * static_cast<uint32_t>(-3601771) - 3344663u) & 0x7FFFFFu;
  return kwm::bitCast<float>(0x3F800000u | z) - 1.0f;
}

std::vector<float> plasmaHeightField(int32_t width, int32_t height, int32_t seed, int32_t roughness,
                                     float& scale) {
  const int64_t W = width, H = height;
  std::vector<float> F(static_cast<size_t>(W * H), 0.0f);
  auto at = [&](int64_t x, int64_t y) -> float& {
    return F[static_cast<size_t>(wrapIndex(y, H) * W + wrapIndex(x, W))];
  };
  PlasmaRandom random(seed);
  const int64_t m = std::max(W, H) >> std::clamp(roughness, 0, 62);
  float a = 1.0f;
  int64_t f = W, g = H;
  // A picture wider than high starts from zeros along its top row at the
  // corners of square cells, one higher than wide from zeros down its left
  // column; the amplitude halves for each level below the rough ones.
  while (f > g) {
    const int64_t d = f / 2;
    if (f < m) a /= 2.0f;
    for (int64_t x = d; x < W; x += 2 * d) at(x, 0) = 0.0f;
    f = d;
  }
  while (g > f) {
    const int64_t d = g / 2;
    if (g < m) a /= 2.0f;
    for (int64_t y = d; y < H; y += 2 * d) at(0, y) = 0.0f;
    g = d;
  }
  float largest = 0.0f;
  while (f > 1) {
    const int64_t d = f / 2;
    if (f < m) a /= 2.0f;
    for (int64_t y = 0; y < H; y += f) {
      for (int64_t x = 0; x < W; x += f) {
        float r1 = random.next(), r2 = random.next(), r3 = random.next();
        const float mean = (r1 + r2 + r3) * 0.333333f;
        r1 -= mean;
        r2 -= mean;
        r3 -= mean;
        float top = r1, left = r2, centre = r3;
        if (d < m) {
          const float c00 = at(x, y), c10 = at(x + f, y), c01 = at(x, y + f), c11 = at(x + f, y + f);
          top = (c00 + c10) / 2.0f + r1 * a;
          left = (c00 + c01) / 2.0f + r2 * a;
          centre = (c00 + c10 + c01 + c11) / 4.0f + r3 * a;
        }
        at(x + d, y) = top;
        at(x, y + d) = left;
        at(x + d, y + d) = centre;
        largest = std::max({largest, std::fabs(top), std::fabs(left), std::fabs(centre)});
      }
    }
    f = d;
  }
  // A field of zeros (every draw cancelled by its mean) stays flat.
  scale = largest > 0.0f ? 0.49f / largest : 0.0f;
  return F;
}

bool generatePlasma(const PlasmaParameters& p, std::vector<uint8_t>& bgra) {
  if (p.subdivHoriz < 1 || p.subdivHoriz > kPlasmaMaxSubdiv || p.subdivVert < 1 ||
      p.subdivVert > kPlasmaMaxSubdiv)
    return false;
  const int32_t W = 1 << p.subdivHoriz, H = 1 << p.subdivVert;
  const int64_t N = int64_t{W} * H;
  float k = 0.0f;
  const std::vector<float> F = plasmaHeightField(W, H, p.seed, p.roughness, k);

  // Fields with neither an A nor a B weight are not computed: they would add
  // 0 to both mixes.
  uint32_t used = 0;
  for (int i = 0; i < kPlasmaFields; ++i)
    if (p.aWeights[i] != 0.0f || p.bWeights[i] != 0.0f) used |= 1u << i;
  const bool cells = (used & 0b0100111111000000u) != 0;  // fields 6..11 and 14

  float sumA = 0.0f, sumB = 0.0f;
  for (int i = 0; i < 14; ++i) {
    sumA += std::fabs(p.aWeights[i]);
    sumB += std::fabs(p.bWeights[i]);
  }
  const float totalA = sumA + std::fabs(p.aWeights[14]) + std::fabs(p.aWeights[15]);
  const float totalB = sumB + std::fabs(p.bWeights[14]) + std::fabs(p.bWeights[15]);
  if (sumA == 0.0f) sumA = 1.0f;
  if (sumB == 0.0f) sumB = 1.0f;

  // Cell sides are powers of two: an arithmetic shift is the floor of the
  // division, for positions left of the picture too.
  const int32_t ce = cellExponent(p.cellSubdivHoriz), cve = cellExponent(p.cellSubdivVert);
  const int64_t cwi = int64_t{1} << ce, chi = int64_t{1} << cve;
  const auto cw = static_cast<double>(cwi), ch = static_cast<double>(chi);
  // Multiplying by these reciprocals of powers of two divides exactly.
  const double perCw = 1.0 / cw, perCh = 1.0 / ch;
  const float perW = 1.0f / static_cast<float>(W), perH = 1.0f / static_cast<float>(H);
  const int64_t halfW = W / 2, halfH = H / 2;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  const float lookup = 0.5f * p.distortion * k;

  // Warps 0 and 1 depend on the row and on the column only.
  std::vector<float> rowWarp(static_cast<size_t>(H)), columnWarp(static_cast<size_t>(W));
  for (int32_t y = 0; y < H; ++y) rowWarp[static_cast<size_t>(y)] = evaluateWarp(p.warps[0], y / fh);
  for (int32_t x = 0; x < W; ++x) columnWarp[static_cast<size_t>(x)] = evaluateWarp(p.warps[1], x / fw);

  std::vector<uint8_t> out(static_cast<size_t>(N) * 4);
  float fv[kPlasmaFields] = {};
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const int64_t pixel = int64_t{y} * W + x;
      fv[0] = static_cast<float>(x) * perW;
      fv[1] = static_cast<float>(y) * perH;
      fv[2] = fv[0] - rowWarp[static_cast<size_t>(y)] + 0.5f;
      fv[3] = fv[1] - columnWarp[static_cast<size_t>(x)] + 0.5f;
      const float shiftX = lookup * F[static_cast<size_t>(wrapIndex(pixel + N / 4, N))];
      const float shiftY = lookup * F[static_cast<size_t>(wrapIndex(pixel + N / 2, N))];
      const int32_t X = wrapRounded((fv[2] + 1.0f + shiftX) * fw, W);
      const int32_t Y = wrapRounded((fv[3] + 1.0f + shiftY) * fh, H);
      fv[4] = static_cast<float>(X) * perW;
      fv[5] = static_cast<float>(Y) * perH;

      if (cells) {
        int64_t cx = 0, cy = 0;
        double u = 0, v = 0;
        switch (p.type) {
          case PlasmaType::squares:
          case PlasmaType::bricks:
          case PlasmaType::turnedSquares: {
            const int64_t row = Y >> cve;
            const int64_t shift = (p.type == PlasmaType::bricks && (row & 1)) ? cwi / 2 : 0;
            const int64_t column = (X - shift) >> ce;
            const int64_t ox = column * cwi + shift, oy = row * chi;
            fv[6] = static_cast<float>((X - ox) * perCw);
            fv[7] = static_cast<float>((Y - oy) * perCh);
            if (p.type == PlasmaType::turnedSquares && ((column ^ row) & 1)) std::swap(fv[6], fv[7]);
            cx = ox + cwi / 2;
            cy = oy + chi / 2;
            u = 2.0 * static_cast<double>(X - cx) * perCw;
            v = 2.0 * static_cast<double>(Y - cy) * perCh;
            fv[9] = static_cast<float>(std::max(std::fabs(u), std::fabs(v)));
            break;
          }
          case PlasmaType::hexagons: {
            // Rows of bricks whose lower three eighths give their corners to
            // the cells of the next row: hexagons 11/8 of a row high.
            const int64_t row = Y >> cve;
            const int64_t top = row * chi;
            const int64_t shift = (row & 1) ? cwi / 2 : 0;
            const int64_t bx = ((X - shift) >> ce) * cwi + shift;
            int64_t ax = bx, ay = top;
            const double dy8 = 8.0 * static_cast<double>(Y - top) - 5.0 * ch;  // 8 dy'
            if (dy8 >= 0.0) {
              const double dx = static_cast<double>(X - bx);
              // 3 dx chh < 4 cw dy', both sides times 2 to use 8 dy'.
              if (2.0 * dx < cw) {
                if (6.0 * dx * ch < cw * dy8) {
                  ax = bx - cwi / 2;
                  ay = top + chi;
                }
              } else if (6.0 * (cw - dx) * ch < cw * dy8) {
                ax = bx + cwi / 2;
                ay = top + chi;
              }
            }
            fv[6] = static_cast<float>((X - ax) * perCw);
            fv[7] = static_cast<float>((static_cast<double>(Y - ay) * perCh * 16.0 + 3.0) / 19.0);
            cx = ax + cwi / 2;
            cy = ay + (5 * chi) / 16;
            u = 2.0 * static_cast<double>(X - cx) * perCw;
            v = 2.0 * static_cast<double>(Y - cy) * perCh;
            const double U = std::fabs(u) / 2.0, V = std::fabs(v) / 2.0;
            fv[9] = static_cast<float>(5.0 * U > 8.0 * V ? 2.0 * U : (16.0 * V + 12.0 * U) / 11.0);
            break;
          }
          case PlasmaType::rings: {
            const double rx = static_cast<double>(X - halfW) * perCw,
                         ry = static_cast<double>(Y - halfH) * perCh;
            const double s = std::sqrt(rx * rx + ry * ry);
            const double whole = std::floor(s);
            const auto ring = static_cast<int64_t>(whole) + 1;
            fv[9] = static_cast<float>(s - whole);
            const int64_t ox = halfW - ring * cwi, oy = halfH - ring * chi;
            const double toRing = 0.5 / static_cast<double>(ring);
            fv[6] = static_cast<float>(toRing * static_cast<double>(X - ox) * perCw);
            fv[7] = static_cast<float>(toRing * static_cast<double>(Y - oy) * perCh);
            u = rx * toRing * 2.828;
            v = ry * toRing * 2.828;
            // The ring's corner stands in for a cell centre.
            cx = ox;
            cy = oy;
            break;
          }
        }
        if (used & (1u << 8)) fv[8] = static_cast<float>(0.7071 * std::sqrt(u * u + v * v));
        if (used & (1u << 10)) fv[10] = static_cast<float>(std::atan2(u, v) / (2.0 * std::numbers::pi) + 0.5);
        const float centre = F[static_cast<size_t>(wrapIndex(cy, H) * W + wrapIndex(cx, W))];
        fv[11] = k * centre + 0.5f;
        if (used & (1u << 14)) fv[14] = plasmaCellHash(centre);
      }
      const int64_t displaced = X + int64_t{Y} * W;
      fv[12] = k * F[static_cast<size_t>(displaced)] + 0.5f;
      fv[13] = k * F[static_cast<size_t>(wrapIndex(N / 2 - displaced, N))] + 0.5f;
      fv[15] = (used & (1u << 15)) ? plasmaCellHash(F[static_cast<size_t>(pixel)]) : 0.0f;

      float mixA = 0.0f, mixB = 0.0f;
      for (int i = 0; i < 14; ++i) {
        if (!(used & (1u << i))) continue;
        mixA += (fv[i] - 0.5f) * p.aWeights[i];
        mixB += (fv[i] - 0.5f) * p.bWeights[i];
      }
      const float a = std::clamp(evaluateWarp(p.warps[2], mixA / sumA + 0.5f), 0.0f, 1.0f);
      const float b = std::clamp(evaluateWarp(p.warps[3], mixB / sumB + 0.5f), 0.0f, 1.0f);
      float s = 0.5f, t = 0.5f;
      if (totalA != 0.0f)
        s = ((a - 0.5f) * sumA + (fv[14] - 0.5f) * p.aWeights[14] + (fv[15] - 0.5f) * p.aWeights[15]) /
                totalA +
            0.5f;
      if (totalB != 0.0f)
        t = ((b - 0.5f) * sumB + (fv[14] - 0.5f) * p.bWeights[14] + (fv[15] - 0.5f) * p.bWeights[15]) /
                totalB +
            0.5f;

      const ColorRGB* c = p.colors;
      uint8_t* o = &out[static_cast<size_t>(pixel) * 4];
      o[0] = channelByte(mix(mix(c[1].b, c[0].b, s), mix(c[3].b, c[2].b, s), t));
      o[1] = channelByte(mix(mix(c[1].g, c[0].g, s), mix(c[3].g, c[2].g, s), t));
      o[2] = channelByte(mix(mix(c[1].r, c[0].r, s), mix(c[3].r, c[2].r, s), t));
      o[3] = 255;
    }
  }
  bgra = std::move(out);
  return true;
}

}  // namespace kwm::images
