#include "raster/raster_state.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "internal/span.h"

namespace kwm::raster {

namespace {

// Floor and ceiling of a / b for b > 0.
int64_t floorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

// A white texel stands in for a missing colour map, so that the triangle
// shows its lit colour (twice the vertex colour, as for any map).
const uint32_t kWhite = 0xFFFFFFFFu;

internal::Sampler samplerOf(const RasterTexture& t) {
  internal::Sampler s;
  if (t.pixels == nullptr || t.width <= 0 || t.height <= 0) {
    s.pixels = &kWhite;
    return s;
  }
  s.pixels = t.pixels;
  s.pitch = t.pitch > 0 ? t.pitch : t.width;
  s.width = static_cast<float>(t.width);
  s.height = static_cast<float>(t.height);
  s.maxX = t.width - 1;
  s.maxY = t.height - 1;
  s.repeat = t.wrap == TextureWrap::Repeat ? 1.0f : 0.0f;
  return s;
}

bool present(const RasterTexture& t) { return t.pixels != nullptr && t.width > 0 && t.height > 0; }

// The texture's level as a texture of its own.
RasterTexture levelOf(const RasterTexture& t, int level) {
  if (level <= 0 || level > t.mipCount || t.mips == nullptr) return t;
  const TextureLevel& l = t.mips[level - 1];
  RasterTexture out{l.pixels, l.width, l.height, 0, t.wrap, t.filter};
  return present(out) ? out : t;
}

bool blendsLevels(const RasterTexture& t) {
  return present(t) && t.mipFilter == TextureFilter::Linear && t.mipCount > 0 && t.mips != nullptr;
}

// The determinant of the planes of s, t and q (gradients and value at the
// reference point); the texels per pixel of area are |det| x width x height /
// q^3 wherever the planes are evaluated.
double planeDeterminant(const internal::Plane& s, const internal::Plane& t, const internal::Plane& q) {
  const double sx = s.dx, sy = s.dy, sa = s.a, tx = t.dx, ty = t.dy, ta = t.a, qx = q.dx, qy = q.dy, qa = q.a;
  return sx * (ty * qa - ta * qy) - sy * (tx * qa - ta * qx) + sa * (tx * qy - ty * qx);
}

}  // namespace

int mipLevelFor(const RasterTexture& texture, const ScreenTriangle& t, int slot) {
  return mipLevelFor(texture, t.v[0], t.v[1], t.v[2], slot);
}

int mipLevelFor(const RasterTexture& texture, const ScreenVertex& a, const ScreenVertex& b,
                const ScreenVertex& c, int slot) {
  if (texture.mipCount <= 0 || texture.mips == nullptr || !present(texture)) return 0;
  auto u = [&](const ScreenVertex& v) { return double{slot == 0 ? v.u0 : v.u1} * texture.width; };
  auto w = [&](const ScreenVertex& v) { return double{slot == 0 ? v.v0 : v.v1} * texture.height; };
  // Twice the areas: in 1/256 pixel and in texels.
  const double screen =
      std::fabs(static_cast<double>(int64_t{b.x} - a.x) * static_cast<double>(int64_t{c.y} - a.y) -
                static_cast<double>(int64_t{c.x} - a.x) * static_cast<double>(int64_t{b.y} - a.y)) /
      256.0;
  const double texels = std::fabs((u(b) - u(a)) * (w(c) - w(a)) - (u(c) - u(a)) * (w(b) - w(a)));
  if (!(screen > 0.0) || !(texels > screen) || !std::isfinite(texels)) return 0;
  const double level = std::floor(0.5 * std::log2(texels / screen) + 0.5);
  return level < texture.mipCount ? static_cast<int>(level) : texture.mipCount;
}

namespace internal {

namespace {
constexpr std::array<uint32_t, kReciprocalEntries> buildReciprocals() {
  std::array<uint32_t, kReciprocalEntries> t{};
  for (int i = 0; i < kReciprocalEntries; ++i) {
    const uint32_t n = 4095u - static_cast<uint32_t>(i);
    t[i] = ((1u << 24) + n / 2) / n;
  }
  return t;
}
}  // namespace

constinit const std::array<uint32_t, kReciprocalEntries> kReciprocals = buildReciprocals();

uint32_t bilinearSample(const Sampler& s, float u, float v) { return sampleLinear(s, u, v); }
uint32_t bilinearSamplePlain(const Sampler& s, float u, float v) { return sampleLinearPlain(s, u, v); }

}  // namespace internal

const std::array<uint32_t, kReciprocalEntries>& reciprocalTable() { return internal::kReciprocals; }

float tableReciprocal(float q) { return internal::tableReciprocalImpl(q); }

float mipLodBase(double det, int32_t width, int32_t height) {
  const double texels = std::fabs(det) * static_cast<double>(width) * static_cast<double>(height);
  if (!(texels > 0.0)) return -1.0e6f;
  if (!std::isfinite(texels)) return 1.0e6f;
  return static_cast<float>(std::clamp(0.5 * std::log2(texels), -1.0e6, 1.0e6));
}

float mipLevelOfDetail(float lodBase, float q) { return internal::levelOfDetailImpl(lodBase, q); }

RasterState::RasterState() {
  sampler_[0] = sampler_[1] = samplerOf(RasterTexture{});
  selectSimple();
  general_ = generalFor(0);
}

RasterState::~RasterState() = default;

bool RasterState::bind(uint32_t* pixels, int32_t pitchBytes, int32_t width, int32_t height) {
  if (pixels == nullptr || width <= 0 || height <= 0 || pitchBytes % 4 != 0 || pitchBytes / 4 < width) {
    frame_ = nullptr;
    width_ = height_ = pitch_ = 0;
    depth_.clear();
    depthData_ = nullptr;
    rowFirst_ = rowLast_ = 0;
    return false;
  }
  frame_ = pixels;
  pitch_ = pitchBytes / 4;
  width_ = width;
  height_ = height;
  depth_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFFu);
  depthData_ = depth_.data();
  rowFirst_ = 0;
  rowLast_ = height - 1;
  if (depthScale_ == 0.0) depthScale_ = 4294967295.0 / 268435456.0;
  return true;
}

void RasterState::bindShared(const RasterState& owner) {
  frame_ = owner.frame_;
  pitch_ = owner.pitch_;
  width_ = owner.width_;
  height_ = owner.height_;
  depth_.clear();
  depthData_ = owner.depthData_;
  rowFirst_ = 0;
  rowLast_ = height_ - 1;
}

void RasterState::setRows(int32_t first, int32_t last) {
  rowFirst_ = std::max(first, 0);
  rowLast_ = std::min(last, height_ - 1);
}

void RasterState::clearDepth() {
  if (depthData_ == nullptr || rowFirst_ > rowLast_) return;
  const size_t w = static_cast<size_t>(width_);
  std::fill(depthData_ + static_cast<size_t>(rowFirst_) * w,
            depthData_ + (static_cast<size_t>(rowLast_) + 1) * w, 0xFFFFFFFFu);
}

RasterSettings RasterState::settings() const {
  return {itemState_, {texture_[0], texture_[1]}, tint_, fogColor_, depthTest_, depthNear_, depthScale_};
}

void RasterState::apply(const RasterSettings& s) {
  itemState_ = s.itemState;
  tint_ = s.tint;
  fogColor_ = s.fogColor;
  depthNear_ = s.depthNear;
  depthScale_ = s.depthScale;
  if (s.depthTest != depthTest_) {
    depthTest_ = s.depthTest;
    selectSimple();
  }
  setTexture(0, &s.texture[0]);
  setTexture(1, &s.texture[1]);
}

void RasterState::setDepthTest(bool on) {
  if (on == depthTest_) return;
  depthTest_ = on;
  selectSimple();
  general_ = generalFor(features_);
}

void RasterState::setDepthRange(const DepthMapping& m, float nearDistance, float farDistance) {
  double lo = m.depthAt(nearDistance);
  double hi = m.depthAt(farDistance);
  if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) {
    lo = 0.0;
    hi = m.depthFactor > 0.0f ? m.depthFactor : 268435456.0;
  }
  depthNear_ = lo;
  depthScale_ = 4294967295.0 / (hi - lo);
}

void RasterState::setTexture(int slot, const RasterTexture* texture) {
  if (slot < 0 || slot > 1) return;
  texture_[slot] = texture ? *texture : RasterTexture{};
  sampler_[slot] = samplerOf(texture_[slot]);
  levels_[slot].clear();
  if (blendsLevels(texture_[slot])) {
    for (int level = 0; level <= texture_[slot].mipCount; ++level)
      levels_[slot].push_back(samplerOf(levelOf(texture_[slot], level)));
    sampler_[slot].levels = levels_[slot].data();
    sampler_[slot].lastLevel = static_cast<float>(texture_[slot].mipCount);
    sampler_[slot].linear = texture_[slot].filter == TextureFilter::Linear;
  }
  general_ = generalFor(features_);
}

void RasterState::selectSimple() {
  for (int s = 0; s < 8; ++s) {
    internal::SpanKey k;
    k.gouraud = s & kStateGouraud;
    k.blend = s & kStateBlend;
    k.depth = !depthTest_ ? 0 : ((s & kStateNoDepthWrite) ? 2 : 1);
    simple_[s] = internal::spanRoutine(k);
  }
}

internal::SpanFn RasterState::generalFor(uint32_t w) const {
  internal::SpanKey k;
  k.gouraud = w & kStateGouraud;
  k.blend = w & kStateBlend;
  k.depth = !depthTest_ ? 0 : ((w & kStateNoDepthWrite) ? 2 : 1);
  k.tex0 = !(w & kStateColorMap) ? 0 : ((w & kStateUnmodulated) ? 2 : 1);
  k.specular = w & kStateSpecular;
  k.fog = w & kStateFog;
  // One second slot: an added reflection wins over a multiplying map.
  if (present(texture_[1])) k.tex1 = (w & kStateAddMap) ? 2 : ((w & kStateModulateMap) ? 1 : 0);
  for (int slot = 0; slot < 2; ++slot)
    if (present(texture_[slot]) &&
        (texture_[slot].filter == TextureFilter::Linear || blendsLevels(texture_[slot])))
      k.filter |= 1 << slot;
  return internal::spanRoutine(k);
}

void RasterState::setFeatures(uint32_t word) {
  word &= kFeatureBits;
  if (word == features_) return;
  features_ = word;
  general_ = generalFor(word);
}

uint32_t RasterState::entryState(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) const {
  uint32_t s = itemState_ | rendererBits_;
  const uint32_t d0 = a.diffuse, d1 = b.diffuse, d2 = c.diffuse;
  if (!(s & kStateColorMap) && (d0 >> 24) == 0xFF && (d1 >> 24) == 0xFF && (d2 >> 24) == 0xFF) {
    s &= ~kStateBlend;
  }
  if (d0 == d1 && d1 == d2) {
    s &= ~kStateGouraud;
    if (s & kStateTextured) s |= d0 == 0xFF808080u ? kStateUnmodulated : kStateGouraud;
  }
  if ((s & kStateSpecular) && !(s & kStateModulateMap) &&
      ((a.specular | b.specular | c.specular) & 0xFFFFFF) == 0) {
    s &= ~kStateSpecular;
  }
  if ((s & kStateFog) && a.fogFactor() == 0xFF && b.fogFactor() == 0xFF && c.fogFactor() == 0xFF) {
    s &= ~kStateFog;
  }
  if (s & kStateColorMap) {
    // The colour channels, which modulation doubles; alpha is only scaled.
    for (uint32_t d : {d0, d1, d2}) {
      if (((d >> 16) & 0xFF) >= 0x80 || ((d >> 8) & 0xFF) >= 0x80 || (d & 0xFF) >= 0x80) {
        s |= kStateSaturate;
      }
    }
  }
  return s;
}

void RasterState::drawTriangle(const ScreenVertex& va, const ScreenVertex& vb, const ScreenVertex& vc) {
  if (frame_ == nullptr) return;
  const ScreenVertex* const tri[3] = {&va, &vb, &vc};
  for (const ScreenVertex* v : tri) {
    if (v->x < -kMaxScreenWord || v->x > kMaxScreenWord || v->y < -kMaxScreenWord || v->y > kMaxScreenWord) {
      return;
    }
  }
  const ScreenVertex* v0 = &va;
  const ScreenVertex* v1 = &vb;
  const ScreenVertex* v2 = &vc;

  // Most triangles of a detailed mesh hold no pixel centre at all: the
  // centres within the vertices' bounds are found first, and nothing else is
  // set up for a triangle without any.
  const int32_t minY = std::min({v0->y, v1->y, v2->y});
  const int32_t maxY = std::max({v0->y, v1->y, v2->y});
  const int64_t rowFirst = std::max<int64_t>(ceilDiv(int64_t{minY} - 8, 16), rowFirst_);
  const int64_t rowLast = std::min<int64_t>(floorDiv(int64_t{maxY} - 8, 16), rowLast_);
  if (rowFirst > rowLast) return;
  const int32_t minX = std::min({v0->x, v1->x, v2->x});
  const int32_t maxX = std::max({v0->x, v1->x, v2->x});
  const int64_t colFirst = std::max<int64_t>(ceilDiv(int64_t{minX} - 8, 16), 0);
  const int64_t colLast = std::min<int64_t>(floorDiv(int64_t{maxX} - 8, 16), width_ - 1);
  if (colFirst > colLast) return;

  const int64_t area = static_cast<int64_t>(v1->x - v0->x) * (v2->y - v0->y) -
                       static_cast<int64_t>(v2->x - v0->x) * (v1->y - v0->y);
  if (area == 0) return;

  // Edges run so that the inside is where every edge function is >= 0; a
  // clockwise triangle is walked the other way round.
  const ScreenVertex* ring[3] = {v0, area > 0 ? v1 : v2, area > 0 ? v2 : v1};
  struct Edge {
    int64_t dx, dy, ax, ay, bias;
  } edges[3];
  for (int i = 0; i < 3; ++i) {
    const ScreenVertex* a = ring[i];
    const ScreenVertex* b = ring[(i + 1) % 3];
    Edge& e = edges[i];
    e.dx = static_cast<int64_t>(b->x) - a->x;
    e.dy = static_cast<int64_t>(b->y) - a->y;
    e.ax = a->x;
    e.ay = a->y;
    // Top-left rule: a centre exactly on a left edge (inside to the right)
    // or a top edge (horizontal, inside below) belongs to the triangle.
    e.bias = (e.dy < 0 || (e.dy == 0 && e.dx > 0)) ? 0 : -1;
  }

  // The span routine and the planes are set up at the first row that has a
  // pixel to draw; the context is not even initialised before (its hundreds
  // of bytes were the larger part of a triangle without pixels).
  std::optional<internal::SpanContext> context;
  internal::SpanFn fn = nullptr;
  const auto setUp = [&] {
    const uint32_t state = entryState(va, vb, vc);
    // Specular and fog are per-pixel features too, so a plain-coloured
    // triangle that keeps either goes to the general routine as well.
    const bool general = state & (kStateTextured | kStateSpecular | kStateFog);
    if (general) {
      setFeatures(state);
      fn = general_;
    } else {
      fn = simple_[state & 7];
    }
    setUpPlanes(tri, general ? features_ : state, &context.emplace());
  };

  // Small triangles: every centre of the bounds is tested against the three
  // edge functions (a row's covered centres are contiguous, the triangle
  // being convex); no division is needed.
  constexpr int64_t kScanColumns = 8;
  if (colLast - colFirst < kScanColumns) {
    for (int64_t py = rowFirst; py <= rowLast; ++py) {
      const int64_t sy = 16 * py + 8;
      int64_t e[3], step[3];
      for (int i = 0; i < 3; ++i) {
        const Edge& g = edges[i];
        e[i] = g.dx * (sy - g.ay) - g.dy * (16 * colFirst + 8 - g.ax) + g.bias;
        step[i] = -16 * g.dy;
      }
      int64_t left = -1, right = -1;
      for (int64_t px = colFirst; px <= colLast; ++px) {
        if ((e[0] | e[1] | e[2]) >= 0) {
          if (left < 0) left = px;
          right = px;
        } else if (left >= 0) {
          break;
        }
        for (int i = 0; i < 3; ++i) e[i] += step[i];
      }
      if (left < 0) continue;
      if (!fn) setUp();
      fn(*context, static_cast<int>(py), static_cast<int>(left), static_cast<int>(right + 1));
    }
    return;
  }

  // Each sloped edge bounds a row's span by F = floor(cst / |dy|), cst being
  // its edge function's row constant (below); cst grows by 16 dx per row, so
  // F is stepped exactly as a quotient and remainder instead of divided anew.
  // Kept apart by side (dy > 0 bounds the span on the right), so that a row
  // steps each without testing which side it is on.
  struct Bound {
    int64_t f, r, m, qs, rs;
  } lefts[3], rights[3];
  int leftCount = 0;
  int rightCount = 0;
  // A horizontal edge keeps the rows on its inside: cst(py) = dx (16 py + 8 -
  // ay) + bias >= 0 gives a first row (dx > 0, a top edge) or a last one.
  int64_t rowsFrom = rowFirst;
  int64_t rowsTo = rowLast;
  const int64_t sy0 = 16 * rowFirst + 8;
  for (const Edge& e : edges) {
    if (e.dy == 0) {
      if (e.dx > 0) {
        rowsFrom = std::max(rowsFrom, ceilDiv(e.ay - 8 + ceilDiv(-e.bias, e.dx), 16));
      } else {
        rowsTo = std::min(rowsTo, floorDiv(e.ay - 8 + floorDiv(e.bias, -e.dx), 16));
      }
      continue;
    }
    // E(sx) = dx (sy - ay) - dy (sx - ax) + bias = cst - dy sx >= 0.
    const int64_t cst = e.dx * (sy0 - e.ay) + e.dy * e.ax + e.bias;
    Bound& b = e.dy > 0 ? rights[rightCount++] : lefts[leftCount++];
    b.m = e.dy > 0 ? e.dy : -e.dy;
    b.f = floorDiv(cst, b.m);
    b.r = cst - b.f * b.m;
    b.qs = floorDiv(16 * e.dx, b.m);
    b.rs = 16 * e.dx - b.qs * b.m;
  }
  // One row down: the quotient grows by qs and the remainder by rs, carrying
  // into the quotient when it reaches m (without a branch, which would follow
  // the edge's slope and guess wrong half the time).
  const auto step = [](Bound& b) {
    b.f += b.qs;
    b.r += b.rs;
    const int64_t carry = b.r >= b.m ? 1 : 0;
    b.f += carry;
    b.r -= b.m & -carry;
  };

  for (int64_t py = rowFirst; py <= rowLast; ++py) {
    int64_t left = 0;
    int64_t right = width_ - 1;
    for (int i = 0; i < rightCount; ++i) {
      right = std::min(right, (rights[i].f - 8) >> 4);
      step(rights[i]);
    }
    for (int i = 0; i < leftCount; ++i) {
      left = std::max(left, -((lefts[i].f + 8) >> 4));
      step(lefts[i]);
    }
    if (py < rowsFrom || py > rowsTo || left > right) continue;
    if (!fn) setUp();
    fn(*context, static_cast<int>(py), static_cast<int>(left), static_cast<int>(right + 1));
  }
}

void RasterState::setUpPlanes(const ScreenVertex* const tri[3], uint32_t features,
                              internal::SpanContext* out) {
  const ScreenVertex* v0 = tri[0];
  const ScreenVertex* v1 = tri[1];
  const ScreenVertex* v2 = tri[2];
  const uint32_t state = features;
  // Planes in pixels, relative to the first vertex; solved in double so that
  // thin triangles keep their gradients.
  internal::SpanContext& c = *out;
  c.frame = frame_;
  c.pitch = pitch_;
  c.depth = depthData_;
  c.depthPitch = width_;
  const double X0 = v0->x / 16.0, Y0 = v0->y / 16.0;
  const double d1x = v1->x / 16.0 - X0, d1y = v1->y / 16.0 - Y0;
  const double d2x = v2->x / 16.0 - X0, d2y = v2->y / 16.0 - Y0;
  const double det = d1x * d2y - d2x * d1y;
  c.x0 = static_cast<float>(X0);
  c.y0 = static_cast<float>(Y0);
  auto plane = [&](double a0, double a1, double a2) {
    internal::Plane p;
    p.a = static_cast<float>(a0);
    p.dx = static_cast<float>(((a1 - a0) * d2y - (a2 - a0) * d1y) / det);
    p.dy = static_cast<float>(((a2 - a0) * d1x - (a1 - a0) * d2x) / det);
    return p;
  };
  auto channel = [](uint32_t word, int shift) { return static_cast<double>((word >> shift) & 0xFF); };

  const bool textured = features & kStateTextured;
  if (state & kStateGouraud) {
    for (int ch = 0; ch < 4; ++ch) {
      const int shift = ch == 3 ? 24 : 16 - 8 * ch;
      c.color[ch] =
          plane(channel(v0->diffuse, shift), channel(v1->diffuse, shift), channel(v2->diffuse, shift));
    }
  }
  c.flat = v0->diffuse;
  if (features & kStateSpecular) {
    for (int ch = 0; ch < 3; ++ch) {
      const int shift = 16 - 8 * ch;
      c.specularPlane[ch] =
          plane(channel(v0->specular, shift), channel(v1->specular, shift), channel(v2->specular, shift));
    }
  }
  if (features & kStateFog) {
    c.fog = plane(v0->fogFactor(), v1->fogFactor(), v2->fogFactor());
    c.fogR = (fogColor_ >> 16) & 0xFF;
    c.fogG = (fogColor_ >> 8) & 0xFF;
    c.fogB = fogColor_ & 0xFF;
  }
  if (textured) {
    c.q = plane(v0->rhw, v1->rhw, v2->rhw);
    if (features & kStateColorMap) {
      c.s0 = plane(double{v0->u0} * v0->rhw, double{v1->u0} * v1->rhw, double{v2->u0} * v2->rhw);
      c.t0 = plane(double{v0->v0} * v0->rhw, double{v1->v0} * v1->rhw, double{v2->v0} * v2->rhw);
    }
    // The second pair only where a second map is drawn.
    if ((features & (kStateAddMap | kStateModulateMap)) && present(texture_[1])) {
      c.s1 = plane(double{v0->u1} * v0->rhw, double{v1->u1} * v1->rhw, double{v2->u1} * v2->rhw);
      c.t1 = plane(double{v0->v1} * v0->rhw, double{v1->v1} * v1->rhw, double{v2->v1} * v2->rhw);
    }
    c.tex[0] = sampler_[0];
    c.tex[1] = sampler_[1];
    for (int slot = 0; slot < 2; ++slot) {
      if (c.tex[slot].levels != nullptr) {
        // Blended per pixel: the level of detail follows from rhw.
        const RasterTexture& tex = texture_[slot];
        c.tex[slot].lodBase =
            mipLodBase(slot == 0 ? planeDeterminant(c.s0, c.t0, c.q) : planeDeterminant(c.s1, c.t1, c.q),
                       tex.width, tex.height);
      } else if (texture_[slot].mipCount > 0) {
        c.tex[slot] = samplerOf(levelOf(texture_[slot], mipLevelFor(texture_[slot], *v0, *v1, *v2, slot)));
      }
    }
    c.texAlphaOff = (features & kStateTextureAlpha) ? 0u : 0xFFu;
    c.tintR = (tint_ >> 16) & 0xFF;
    c.tintG = (tint_ >> 8) & 0xFF;
    c.tintB = tint_ & 0xFF;
  }
  if (depthTest_) {
    auto zOf = [&](const ScreenVertex* v) { return (double{v->depth} - depthNear_) * depthScale_; };
    const double z0 = zOf(v0), z1 = zOf(v1), z2 = zOf(v2);
    c.zA = z0;
    c.zDx = ((z1 - z0) * d2y - (z2 - z0) * d1y) / det;
    c.zDy = ((z2 - z0) * d1x - (z1 - z0) * d2x) / det;
    const double step = c.zDx * 65536.0;
    c.zStep = std::isfinite(step) && std::fabs(step) < 1.0e15 ? static_cast<int64_t>(std::llround(step)) : 0;
  }
}

}  // namespace kwm::raster
