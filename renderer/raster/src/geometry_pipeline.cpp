#include "raster/geometry_pipeline.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "core/bit_cast.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kwm::raster {

// Attribute slots of a ClipVertex.
namespace {
constexpr int kR = 0, kG = 1, kB = 2, kA = 3;  // diffuse, in byte units (0..255)
constexpr int kSR = 4, kSG = 5, kSB = 6;       // specular, in byte units
constexpr int kFog = 7;                        // fog factor, 255 = none
constexpr int kU0 = 8, kV0 = 9, kU1 = 10, kV1 = 11;

float clampByte(float v) { return v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f; }

// The nearest integer, halves up; callers have checked the range.
int32_t nearest(float v) { return static_cast<int32_t>(std::floor(v + 0.5f)); }
uint32_t byteOf(float v) { return static_cast<uint32_t>(clampByte(v) + 0.5f); }

bool inFixedRange(float v) {
  constexpr float kLimit = static_cast<float>(kMaxScreenWord);
  return v > -kLimit && v < kLimit;
}

// Forced inline: passed by value through a call, the three vectors go through
// the stack in a way that defeats store forwarding, which cost more than the
// product in the facet loop.
[[gnu::always_inline]] inline Vec3 faceNormal(const Vec3& a, const Vec3& b, const Vec3& c) {
  return cross(b - a, c - a);
}

}  // namespace

// The vertex's screen form could not be made (behind the eye, or beyond the
// fixed-point range): a facet using it unclipped is not drawn. Kept beside the
// plane bits of the outcode, which are masked where planes are meant.
constexpr uint32_t kNoScreen = 0x80000000u;
constexpr uint32_t kPlaneBits = (1u << kClipPlaneCount) - 1;

GeometryPipeline::GeometryPipeline() {
  // The environment tables are module-wide; the first pipeline builds them.
  (void)environmentTables();
  // The frame's working set: a screenful of small facets needs a few thousand.
  triangles_.reserve(8192);
  vertices_.reserve(8192);
}

GeometryPipeline::~GeometryPipeline() = default;

void GeometryPipeline::setViewport(const ViewportSetup& s) {
  camera_ = s.camera;
  fog_ = s.fog;
  k_.screenScale = s.screenScale;
  k_.depthScale = s.depthScale;
  k_.scaledWidth = static_cast<float>(s.width) * s.screenScale;
  k_.scaledHeight = static_cast<float>(s.height) * s.screenScale;
  k_.centerX = k_.scaledWidth * 0.5f;
  k_.centerY = k_.scaledHeight * 0.5f;
  const float near = std::max(s.camera.front, 0.0f);
  const float range = s.camera.back - s.camera.front;
  // A camera whose back plane reads as its front has no depth range; its
  // frame holds nothing, and the factor only needs to stay finite.
  k_.depthFactor = range > 0.0f ? (near + range) * s.depthScale / range : s.depthScale;
  k_.front = s.camera.front;
  k_.depthEpsilon = s.depthScale * 0.000030518044f;
  k_.rhwEpsilon = kwm::bitCast<float>(0x38000080u);
  k_.fogScale = (s.fog.active && s.fog.end != s.fog.start) ? 1.0f / (s.fog.end - s.fog.start) : 0.0f;
  volume_.front = s.camera.front;
  volume_.far = s.camera.back;
}

void GeometryPipeline::setLights(std::span<const LightSource> lights) {
  lights_.clear();
  lights_.reserve(lights.size());
  for (const LightSource& l : lights) lights_.push_back(prepareLight(l));
}

float GeometryPipeline::fogFactor(float distance) const {
  if (!fog_.active) return 255.0f;
  float t;
  if (k_.fogScale != 0.0f) {
    t = std::clamp((distance - fog_.start) * k_.fogScale, 0.0f, 1.0f);
  } else {
    t = distance >= fog_.start ? 1.0f : 0.0f;  // a fog without depth: a step at its start
  }
  const float amount = std::clamp(fog_.nearLevel + (fog_.farLevel - fog_.nearLevel) * t, 0.0f, 1.0f);
  return (1.0f - amount) * 255.0f;
}

bool GeometryPipeline::toScreen(const ClipVertex& c, ScreenVertex* out) const {
  const float w = -c.p.z;
  if (!(w > 0.0f) || !std::isfinite(w)) return false;
  const float rhw = 1.0f / w;
  const float sx = k_.centerX + c.p.x * rhw * k_.centerX;
  const float sy = k_.centerY - c.p.y * rhw * k_.centerY;
  if (!inFixedRange(sx) || !inFixedRange(sy)) return false;
  out->x = nearest(sx);
  out->y = nearest(sy);
  out->rhw = rhw;
  out->depth = k_.depthFactor * (1.0f - std::max(k_.front, 0.0f) * rhw);
  out->diffuse = (byteOf(c.a[kA]) << 24) | (byteOf(c.a[kR]) << 16) | (byteOf(c.a[kG]) << 8) | byteOf(c.a[kB]);
  out->specular =
      (byteOf(c.a[kFog]) << 24) | (byteOf(c.a[kSR]) << 16) | (byteOf(c.a[kSG]) << 8) | byteOf(c.a[kSB]);
  out->u0 = c.a[kU0];
  out->v0 = c.a[kV0];
  out->u1 = c.a[kU1];
  out->v1 = c.a[kV1];
  return true;
}

uint32_t GeometryPipeline::appendVertices(const ScreenVertex* v, int n) {
  const auto base = static_cast<uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), v, v + n);
  return base;
}

void GeometryPipeline::appendTriangle(uint32_t a, uint32_t b, uint32_t c) {
  const int32_t ya = vertices_[a].y, yb = vertices_[b].y, yc = vertices_[c].y;
  triangles_.push_back({{a, b, c}, std::min({ya, yb, yc}), std::max({ya, yb, yc})});
}

bool GeometryPipeline::emit(const ClipVertex* poly, int n, TriangleRun* run) {
  ScreenVertex sv[kMaxClipVertices];
  for (int i = 0; i < n; ++i) {
    if (!toScreen(poly[i], &sv[i])) return false;
  }
  if (run->count == 0) run->first = static_cast<uint32_t>(triangles_.size());
  const uint32_t base = appendVertices(sv, n);
  for (int i = 1; i + 1 < n; ++i) {
    appendTriangle(base, base + static_cast<uint32_t>(i), base + static_cast<uint32_t>(i) + 1);
    ++run->count;
  }
  for (int i = 0; i < n; ++i) {
    const double d = -static_cast<double>(poly[i].p.z);
    run->nearest = std::min(run->nearest, d);
    run->farthest = std::max(run->farthest, d);
  }
  return true;
}

void GeometryPipeline::prepareVertex(const MeshGroupInput& g, uint32_t i, const Vec3* normal, ClipVertex* out,
                                     Facing* facing) const {
  const Vec3 v = g.modelView.transformPoint(g.positions[i]);
  facing->eye = v;
  ClipVertex& c = *out;
  c.p = {v.x * camera_.projX, v.y * camera_.projY, v.z};
  facing->outcode = g.needsClipping ? volume_.outcode(c.p) : 0;

  const bool lit = normal != nullptr;
  const Vec3 n = lit ? *normal : Vec3{};
  VertexLight light;
  if (lit) {
    light = lightVertex(g.material, g.ambient, lights_, g.lightMask, v, n);
  } else {
    light.diffuse = g.material.colorFromMap ? ColorRGB{1.0f, 1.0f, 1.0f} : g.material.diffuse;
  }
  ColorRGB d = light.diffuse;
  ColorRGB s{};
  if (g.separateSpecular) {
    s = light.specular;
  } else {
    d = {d.r + light.specular.r, d.g + light.specular.g, d.b + light.specular.b};
  }
  const float scale = g.modulated ? 128.0f : 255.0f;
  c.a[kR] = clampByte(d.r * scale);
  c.a[kG] = clampByte(d.g * scale);
  c.a[kB] = clampByte(d.b * scale);
  c.a[kSR] = clampByte(s.r * 255.0f);
  c.a[kSG] = clampByte(s.g * 255.0f);
  c.a[kSB] = clampByte(s.b * 255.0f);

  float alpha = g.opacity;
  const float f = g.opacityFalloff;
  if (lit && f != 0.0f) {
    const float cosine = std::max(dot(n, -v.normalized()), 0.0f);
    alpha *= f > 0.0f ? 1.0f - (1.0f - cosine) * f : 1.0f + cosine * f;
  }
  c.a[kA] = clampByte(alpha * 255.0f);
  c.a[kFog] = fogFactor(-v.z);

  for (int k = 0; k < 2; ++k) {
    const TexCoordSource& src = g.texture[k];
    TexCoord t;
    switch (src.gen) {
      case TexGen::Mesh:
        if (i < g.texCoords.size()) t = g.texCoords[i];
        break;
      case TexGen::Environment:
        if (lit) {
          const Vec3 e = v.normalized();
          t = environmentCoord((e - n * (2.0f * dot(e, n))).normalized());
        }
        break;
      case TexGen::Projected:
        if (v.z < 0.0f) t = {0.5f + 0.5f * c.p.x / -v.z, 0.5f + 0.5f * c.p.y / -v.z};
        break;
    }
    if (src.matrix.flags() != Matrix4::kIdentityFlags) {
      const Vec3 m = src.matrix.transformPoint({t.u, t.v, 0.0f});
      t = {m.x, m.y};
    }
    c.a[k == 0 ? kU0 : kU1] = t.u;
    c.a[k == 0 ? kV0 : kV1] = t.v;
  }
}

struct GeometryPipeline::BatchSetup {
  bool used = false;
  // A light the batch adds, with what lightReach and lightVertex read of it.
  struct Light {
    Vec3 position;
    Vec3 toLight;  // parallel: the negated axis
    Vec3 axis;
    ColorRGB color;          // the effective diffuse colour times the light colour
    ColorRGB specularColor;  // the material's specular colour times the light colour
    float brightness = 0.0f;
    float decayDistance = 1.0f;
    float outerCos = 0.0f;
    float outerCosSquared = 0.0f;
    float innerCos = 0.0f;
    float falloff = 0.0f;
    int32_t decayMode = 0;
    bool parallel = false;
    bool cone = false;      // a point light whose beam is narrower than 180 degrees
    bool diffuse = false;   // adds to the diffuse sum
    bool specular = false;  // adds a highlight (the material shines)
  };
  Light lights[32];
  int lightCount = 0;
  ColorRGB start;     // the diffuse sum before the lights
  float keep = 1.0f;  // 1 - self-illumination
  float scale = 255.0f;
  float alpha = 255.0f;         // the vertex alpha without falloff, clamped, in byte units
  bool highlights = false;      // some light adds a highlight
  bool reflect = false;         // highlights about the reflected view ray (shaders 0 and 3)
  float highlightPower = 0.0f;  // g of highlight()
  float strength = 0.0f;
};

bool GeometryPipeline::batchSetup(const MeshGroupInput& g, BatchSetup* b) const {
#if defined(__SSE2__)
  b->used = false;
  if (!fastPath_ || g.normals.empty()) return false;
  const LightingMaterial& m = g.material;
  const bool shiny = m.shininessStrength > 0.0f;
  const size_t count = std::min<size_t>(lights_.size(), 32);
  const ColorRGB diffuse = m.colorFromMap ? ColorRGB{1.0f, 1.0f, 1.0f} : m.diffuse;
  b->lightCount = 0;
  b->highlights = false;
  for (size_t i = 0; i < count; ++i) {
    if (!(g.lightMask & (1u << i))) continue;
    const PreparedLight& l = lights_[i];
    // Lights that can add nothing are left out, as lightReach turns them away.
    if (l.brightness <= 0.0f || !(l.diffuse || l.specular)) continue;
    const bool highlight = shiny && l.specular;
    // The rough-surface shader's highlights go vertex by vertex.
    if (highlight && m.shader == 2) return false;
    if (!l.diffuse && !highlight) continue;
    BatchSetup::Light& o = b->lights[b->lightCount++];
    o.position = l.position;
    o.toLight = -l.axis;
    o.axis = l.axis;
    o.color = {diffuse.r * l.color.r, diffuse.g * l.color.g, diffuse.b * l.color.b};
    o.specularColor = {m.specular.r * l.color.r, m.specular.g * l.color.g, m.specular.b * l.color.b};
    o.brightness = l.brightness;
    o.decayDistance = l.decayDistance;
    o.outerCos = l.outerCos;
    o.outerCosSquared = l.outerCos * l.outerCos;
    o.innerCos = l.innerCos;
    o.falloff = l.falloff;
    o.decayMode = l.decayMode;
    o.parallel = l.parallel;
    o.cone = !l.parallel && l.outerCos >= 0.0f;
    o.diffuse = l.diffuse;
    o.specular = highlight;
    b->highlights = b->highlights || highlight;
  }
  b->reflect = m.shader == 0 || m.shader == 3;
  b->highlightPower = b->reflect ? m.specularPower * 0.5f : 2.0f * m.specularPower;
  b->strength = m.shininessStrength;
  b->start = startingDiffuse(m, g.ambient);
  b->keep = 1.0f - m.selfIllumination;
  b->scale = g.modulated ? 128.0f : 255.0f;
  b->alpha = clampByte(g.opacity * 255.0f);
  b->used = true;
  return true;
#else
  (void)g;
  b->used = false;
  return false;
#endif
}

#if defined(__SSE2__)
namespace {

// Matrix4::transformPoint (points) or transformVector on four vectors at
// once, with the same shortcut per flag word and the same sums in the same
// order. False for a projective point transform, which divides and is left to
// the matrix.
bool transformLanes(const Matrix4& m, const Vec3* const in[4], bool point, __m128* ox, __m128* oy,
                    __m128* oz) {
  const uint32_t f = m.flags();
  enum { kIdentity, kTranslation, kScale, kLinear, kAffine, kProjective } form;
  constexpr uint32_t kScaleBits = Matrix4::kLinearDiagonalBit | Matrix4::kNoTranslationBit;
  if (f & Matrix4::kIdentityBit) {
    form = kIdentity;
  } else if ((f & Matrix4::kAffineBits) != Matrix4::kAffineBits) {
    form = kProjective;
  } else if (f & Matrix4::kLinearIdentityBit) {
    form = kTranslation;
  } else if ((f & kScaleBits) == kScaleBits) {
    form = kScale;
  } else if (f & Matrix4::kNoTranslationBit) {
    form = kLinear;
  } else {
    form = kAffine;
  }
  if (point && form == kProjective) return false;
  const __m128 x = _mm_set_ps(in[3]->x, in[2]->x, in[1]->x, in[0]->x);
  const __m128 y = _mm_set_ps(in[3]->y, in[2]->y, in[1]->y, in[0]->y);
  const __m128 z = _mm_set_ps(in[3]->z, in[2]->z, in[1]->z, in[0]->z);
  const auto e = [&](int r, int c) { return _mm_set1_ps(m(r, c)); };
  if (form == kIdentity || (!point && form == kTranslation)) {
    *ox = x;
    *oy = y;
    *oz = z;
  } else if (form == kTranslation) {
    *ox = _mm_add_ps(x, e(3, 0));
    *oy = _mm_add_ps(y, e(3, 1));
    *oz = _mm_add_ps(z, e(3, 2));
  } else if (form == kScale) {
    *ox = _mm_mul_ps(x, e(0, 0));
    *oy = _mm_mul_ps(y, e(1, 1));
    *oz = _mm_mul_ps(z, e(2, 2));
  } else {
    // Linear, affine, and the linear part of any other for vectors.
    const auto column = [&](int c) {
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, e(0, c)), _mm_mul_ps(y, e(1, c))), _mm_mul_ps(z, e(2, c)));
    };
    *ox = column(0);
    *oy = column(1);
    *oz = column(2);
    if (point && form == kAffine) {
      *ox = _mm_add_ps(*ox, e(3, 0));
      *oy = _mm_add_ps(*oy, e(3, 1));
      *oz = _mm_add_ps(*oz, e(3, 2));
    }
  }
  return true;
}

}  // namespace
#endif

void GeometryPipeline::prepareBatch(const MeshGroupInput& g, const BatchSetup& b, const Matrix4& normalMatrix,
                                    const uint32_t* index, bool keepClip) {
#if defined(__SSE2__)
  const Vec3* pos[4];
  const Vec3* nrm[4];
  for (int j = 0; j < 4; ++j) {
    pos[j] = &g.positions[index[j]];
    nrm[j] = &g.normals[index[j]];
  }
  __m128 vx, vy, vz;
  if (!transformLanes(g.modelView, pos, true, &vx, &vy, &vz)) {
    alignas(16) float px[4], py[4], pz[4];
    for (int j = 0; j < 4; ++j) {
      const Vec3 v = g.modelView.transformPoint(*pos[j]);
      px[j] = v.x;
      py[j] = v.y;
      pz[j] = v.z;
    }
    vx = _mm_load_ps(px);
    vy = _mm_load_ps(py);
    vz = _mm_load_ps(pz);
  }
  __m128 Nx, Ny, Nz;
  transformLanes(normalMatrix, nrm, false, &Nx, &Ny, &Nz);
  alignas(16) float pz[4];
  {
    alignas(16) float px[4], py[4];
    _mm_store_ps(px, vx);
    _mm_store_ps(py, vy);
    _mm_store_ps(pz, vz);
    for (int j = 0; j < 4; ++j) facing_[index[j]].eye = {px[j], py[j], pz[j]};
  }
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  {
    // normalized(): the zero vector stays zero.
    const __m128 len =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(Nx, Nx), _mm_mul_ps(Ny, Ny)), _mm_mul_ps(Nz, Nz)));
    const __m128 some = _mm_cmpgt_ps(len, zero);
    Nx = _mm_and_ps(some, _mm_div_ps(Nx, len));
    Ny = _mm_and_ps(some, _mm_div_ps(Ny, len));
    Nz = _mm_and_ps(some, _mm_div_ps(Nz, len));
  }
  // Lane-wise forms of the scalar helpers: the same operations in the same
  // order, and comparisons that treat NaN as the scalar tests do.
  const auto dot3 = [](__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
  };
  const auto select = [](__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
  };
  // v.normalized(), for highlights, the falloff and reflections.
  __m128 ex = zero, ey = zero, ez = zero;
  const bool falloff = g.opacityFalloff != 0.0f;
  const bool environment = g.texture[0].gen == TexGen::Environment || g.texture[1].gen == TexGen::Environment;
  if ((b.highlights && !b.reflect) || falloff || environment) {
    const __m128 len = _mm_sqrt_ps(dot3(vx, vy, vz, vx, vy, vz));
    const __m128 some = _mm_cmpgt_ps(len, zero);
    ex = _mm_and_ps(some, _mm_div_ps(vx, len));
    ey = _mm_and_ps(some, _mm_div_ps(vy, len));
    ez = _mm_and_ps(some, _mm_div_ps(vz, len));
  }
  // The reflected view ray of shaders 0 and 3: v - n (2 v.n), and its squared
  // length.
  __m128 rx = zero, ry = zero, rz = zero, rr = zero;
  if (b.highlights && b.reflect) {
    const __m128 twice = _mm_mul_ps(_mm_set1_ps(2.0f), dot3(vx, vy, vz, Nx, Ny, Nz));
    rx = _mm_sub_ps(vx, _mm_mul_ps(Nx, twice));
    ry = _mm_sub_ps(vy, _mm_mul_ps(Ny, twice));
    rz = _mm_sub_ps(vz, _mm_mul_ps(Nz, twice));
    rr = dot3(rx, ry, rz, rx, ry, rz);
  }

  __m128 dr = _mm_set1_ps(b.start.r), dg = _mm_set1_ps(b.start.g), db = _mm_set1_ps(b.start.b);
  __m128 sr = zero, sg = zero, sb = zero;
  const __m128 keep = _mm_set1_ps(b.keep);
  const __m128 power1 = _mm_set1_ps(b.highlightPower + 1.0f);
  const __m128 quarter = _mm_set1_ps(0.25f);
  const __m128 strength = _mm_set1_ps(b.strength);
  for (int i = 0; i < b.lightCount; ++i) {
    const BatchSetup::Light& l = b.lights[i];
    __m128 lx, ly, lz;
    if (l.parallel) {
      lx = _mm_set1_ps(l.toLight.x);
      ly = _mm_set1_ps(l.toLight.y);
      lz = _mm_set1_ps(l.toLight.z);
    } else {
      lx = _mm_sub_ps(_mm_set1_ps(l.position.x), vx);
      ly = _mm_sub_ps(_mm_set1_ps(l.position.y), vy);
      lz = _mm_sub_ps(_mm_set1_ps(l.position.z), vz);
    }
    const __m128 d = dot3(lx, ly, lz, Nx, Ny, Nz);
    // lightReach: nothing where d <= 0 (NaN goes on, as there).
    __m128 reach = _mm_cmpnle_ps(d, zero);
    if (_mm_movemask_ps(reach) == 0) continue;
    const __m128 bright = _mm_set1_ps(l.brightness);
    __m128 w = bright;
    __m128 cosine = d;
    if (!l.parallel) {
      const __m128 len = _mm_sqrt_ps(dot3(lx, ly, lz, lx, ly, lz));
      const __m128 s = _mm_div_ps(one, len);
      if (l.cone) {
        const __m128 a =
            _mm_xor_ps(dot3(lx, ly, lz, _mm_set1_ps(l.axis.x), _mm_set1_ps(l.axis.y), _mm_set1_ps(l.axis.z)),
                       _mm_set1_ps(-0.0f));
        reach = _mm_and_ps(reach, _mm_cmpnle_ps(a, zero));
        // Outside the outer cone: co^2 >= a^2 s^2.
        const __m128 as2 = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, a), s), s);
        reach = _mm_and_ps(reach, _mm_cmpnge_ps(_mm_set1_ps(l.outerCosSquared), as2));
        if (_mm_movemask_ps(reach) == 0) continue;
        const __m128 as = _mm_mul_ps(a, s);
        const __m128 band = _mm_cmplt_ps(as, _mm_set1_ps(l.innerCos));
        const __m128 between =
            _mm_mul_ps(_mm_mul_ps(bright, _mm_sub_ps(_mm_set1_ps(l.outerCos), as)), _mm_set1_ps(l.falloff));
        w = select(band, between, w);
      }
      const __m128 dd = _mm_set1_ps(l.decayDistance);
      if (l.decayMode == 1) {
        w = _mm_mul_ps(w, _mm_mul_ps(dd, s));
      } else if (l.decayMode == 2) {
        w = _mm_mul_ps(w, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(dd, dd), s), s));
      }
      lx = _mm_mul_ps(lx, s);
      ly = _mm_mul_ps(ly, s);
      lz = _mm_mul_ps(lz, s);
      cosine = _mm_mul_ps(d, s);
    }
    const auto addTo = [&](__m128 sum, float color, __m128 f, __m128 mask) {
      return select(mask, _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(color), f)), sum);
    };
    if (l.diffuse) {
      const __m128 f = _mm_mul_ps(_mm_mul_ps(w, cosine), keep);
      dr = addTo(dr, l.color.r, f, reach);
      dg = addTo(dg, l.color.g, f, reach);
      db = addTo(db, l.color.b, f, reach);
    }
    if (l.specular) {
      // specularTerm: the cosine c and the squared cosine l of the highlight.
      __m128 c, hl;
      if (b.reflect) {
        c = dot3(rx, ry, rz, lx, ly, lz);
        hl = _mm_div_ps(_mm_mul_ps(c, c), rr);
      } else {
        const __m128 hx = _mm_sub_ps(lx, ex), hy = _mm_sub_ps(ly, ey), hz = _mm_sub_ps(lz, ez);
        c = dot3(hx, hy, hz, Nx, Ny, Nz);
        hl = _mm_div_ps(_mm_mul_ps(c, c), dot3(hx, hy, hz, hx, hy, hz));
      }
      // highlight(l, g): 1 - (1 - l) (g + 1) / 4 squared, times l, where positive.
      const __m128 j = _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, hl), power1), quarter));
      const __m128 term = _mm_and_ps(_mm_and_ps(_mm_cmpnle_ps(c, zero), _mm_cmpgt_ps(j, zero)),
                                     _mm_mul_ps(_mm_mul_ps(hl, j), j));
      const __m128 shines = _mm_and_ps(reach, _mm_cmpgt_ps(term, zero));
      if (_mm_movemask_ps(shines) != 0) {
        const __m128 f = _mm_mul_ps(_mm_mul_ps(w, strength), term);
        sr = addTo(sr, l.specularColor.r, f, shines);
        sg = addTo(sg, l.specularColor.g, f, shines);
        sb = addTo(sb, l.specularColor.b, f, shines);
      }
    }
  }
  if (!g.separateSpecular) {
    dr = _mm_add_ps(dr, sr);
    dg = _mm_add_ps(dg, sg);
    db = _mm_add_ps(db, sb);
    sr = sg = sb = zero;
  }
  // clampByte: negatives and NaN to 0 (max returns its second operand for
  // NaN), at most 255.
  const __m128 max255 = _mm_set1_ps(255.0f);
  const __m128 scale = _mm_set1_ps(b.scale);
  const auto clampByteV = [&](__m128 v) { return _mm_min_ps(_mm_max_ps(v, zero), max255); };
  const __m128 cr = clampByteV(_mm_mul_ps(dr, scale));
  const __m128 cg = clampByteV(_mm_mul_ps(dg, scale));
  const __m128 cb = clampByteV(_mm_mul_ps(db, scale));
  const __m128 csr = clampByteV(_mm_mul_ps(sr, max255));
  const __m128 csg = clampByteV(_mm_mul_ps(sg, max255));
  const __m128 csb = clampByteV(_mm_mul_ps(sb, max255));

  // Opacity falloff: the cosine between the normal and the way to the eye,
  // at least 0 (std::max keeps its first operand unless it is below).
  __m128 alpha = _mm_set1_ps(b.alpha);
  if (falloff) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 toEye = dot3(Nx, Ny, Nz, _mm_xor_ps(ex, sign), _mm_xor_ps(ey, sign), _mm_xor_ps(ez, sign));
    const __m128 c = _mm_andnot_ps(_mm_cmplt_ps(toEye, zero), toEye);
    const __m128 f = _mm_set1_ps(g.opacityFalloff);
    const __m128 factor = g.opacityFalloff > 0.0f ? _mm_sub_ps(one, _mm_mul_ps(_mm_sub_ps(one, c), f))
                                                  : _mm_add_ps(one, _mm_mul_ps(c, f));
    alpha = clampByteV(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(g.opacity), factor), max255));
  }

  // Generated coordinates: the reflected view ray, normalised, for the
  // environment tables (looked up lane by lane below), and the projection
  // onto the screen.
  alignas(16) float envX[4], envY[4], envZ[4];
  if (environment) {
    const __m128 twice = _mm_mul_ps(_mm_set1_ps(2.0f), dot3(ex, ey, ez, Nx, Ny, Nz));
    const __m128 qx = _mm_sub_ps(ex, _mm_mul_ps(Nx, twice));
    const __m128 qy = _mm_sub_ps(ey, _mm_mul_ps(Ny, twice));
    const __m128 qz = _mm_sub_ps(ez, _mm_mul_ps(Nz, twice));
    const __m128 len = _mm_sqrt_ps(dot3(qx, qy, qz, qx, qy, qz));
    const __m128 some = _mm_cmpgt_ps(len, zero);
    _mm_store_ps(envX, _mm_and_ps(some, _mm_div_ps(qx, len)));
    _mm_store_ps(envY, _mm_and_ps(some, _mm_div_ps(qy, len)));
    _mm_store_ps(envZ, _mm_and_ps(some, _mm_div_ps(qz, len)));
  }

  // The screen form, for every lane; lanes outside a plane or without one are
  // sorted out below.
  const __m128 cx = _mm_set1_ps(k_.centerX), cy = _mm_set1_ps(k_.centerY);
  const __m128 clipX = _mm_mul_ps(vx, _mm_set1_ps(camera_.projX));
  const __m128 clipY = _mm_mul_ps(vy, _mm_set1_ps(camera_.projY));
  alignas(16) float projU[4], projV[4];
  if (g.texture[0].gen == TexGen::Projected || g.texture[1].gen == TexGen::Projected) {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 ahead = _mm_cmplt_ps(vz, zero);
    const __m128 negZ = _mm_xor_ps(vz, _mm_set1_ps(-0.0f));
    _mm_store_ps(projU, _mm_and_ps(ahead, _mm_add_ps(half, _mm_div_ps(_mm_mul_ps(half, clipX), negZ))));
    _mm_store_ps(projV, _mm_and_ps(ahead, _mm_add_ps(half, _mm_div_ps(_mm_mul_ps(half, clipY), negZ))));
  }
  const __m128 w = _mm_xor_ps(vz, _mm_set1_ps(-0.0f));
  __m128 ok =
      _mm_and_ps(_mm_cmpgt_ps(w, zero), _mm_cmplt_ps(w, _mm_set1_ps(std::numeric_limits<float>::infinity())));
  const __m128 rhw = _mm_div_ps(one, w);
  const __m128 sx = _mm_add_ps(cx, _mm_mul_ps(_mm_mul_ps(clipX, rhw), cx));
  const __m128 sy = _mm_sub_ps(cy, _mm_mul_ps(_mm_mul_ps(clipY, rhw), cy));
  const __m128 limit = _mm_set1_ps(static_cast<float>(kMaxScreenWord));
  const __m128 negLimit = _mm_set1_ps(-static_cast<float>(kMaxScreenWord));
  ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpgt_ps(sx, negLimit), _mm_cmplt_ps(sx, limit)));
  ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmpgt_ps(sy, negLimit), _mm_cmplt_ps(sy, limit)));
  const __m128 half = _mm_set1_ps(0.5f);
  // floor(v + 0.5) within the fixed-point range: truncate, then step down
  // where the truncation went up.
  const auto nearestV = [&](__m128 v) {
    const __m128 t = _mm_add_ps(v, half);
    const __m128i i = _mm_cvttps_epi32(t);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), t)));
  };
  const __m128i X = nearestV(sx), Y = nearestV(sy);
  const __m128 depth = _mm_mul_ps(_mm_set1_ps(k_.depthFactor),
                                  _mm_sub_ps(one, _mm_mul_ps(_mm_set1_ps(std::max(k_.front, 0.0f)), rhw)));
  // byteOf of values already clamped: the truncation of v + 0.5.
  const __m128i Ri = _mm_cvttps_epi32(_mm_add_ps(cr, half));
  const __m128i Gi = _mm_cvttps_epi32(_mm_add_ps(cg, half));
  const __m128i Bi = _mm_cvttps_epi32(_mm_add_ps(cb, half));
  const __m128i colour = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(Ri, 16), _mm_slli_epi32(Gi, 8)), Bi);

  const __m128i SRi = _mm_cvttps_epi32(_mm_add_ps(csr, half));
  const __m128i SGi = _mm_cvttps_epi32(_mm_add_ps(csg, half));
  const __m128i SBi = _mm_cvttps_epi32(_mm_add_ps(csb, half));
  const __m128i highlight = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(SRi, 16), _mm_slli_epi32(SGi, 8)), SBi);
  const __m128i alphaWord = _mm_slli_epi32(_mm_cvttps_epi32(_mm_add_ps(alpha, half)), 24);

  alignas(16) float ax[4], ay[4], arhw[4], adepth[4], acr[4], acg[4], acb[4], asr[4], asg[4], asb[4], aa[4];
  alignas(16) int32_t ix[4], iy[4], icolour[4], ispecular[4], ialpha[4];
  _mm_store_ps(asr, csr);
  _mm_store_ps(asg, csg);
  _mm_store_ps(asb, csb);
  _mm_store_ps(aa, alpha);
  _mm_store_si128(reinterpret_cast<__m128i*>(ispecular), highlight);
  _mm_store_si128(reinterpret_cast<__m128i*>(ialpha), alphaWord);
  _mm_store_ps(ax, clipX);
  _mm_store_ps(ay, clipY);
  _mm_store_ps(arhw, rhw);
  _mm_store_ps(adepth, depth);
  _mm_store_ps(acr, cr);
  _mm_store_ps(acg, cg);
  _mm_store_ps(acb, cb);
  _mm_store_si128(reinterpret_cast<__m128i*>(ix), X);
  _mm_store_si128(reinterpret_cast<__m128i*>(iy), Y);
  _mm_store_si128(reinterpret_cast<__m128i*>(icolour), colour);
  const int okMask = _mm_movemask_ps(ok);
  // The outcode: a bit for each plane the lane's clip position lies outside
  // of, the planes' values formed as ClipVolume::planeValue forms them.
  alignas(16) int32_t icode[4] = {0, 0, 0, 0};
  if (g.needsClipping) {
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 planes[kClipPlaneCount] = {
        _mm_add_ps(vz, _mm_set1_ps(volume_.background ? 0.001f : volume_.front)),
        _mm_add_ps(clipX, vz),
        _mm_add_ps(clipY, vz),
        _mm_add_ps(_mm_xor_ps(clipX, sign), vz),
        _mm_add_ps(_mm_xor_ps(clipY, sign), vz),
        _mm_sub_ps(_mm_xor_ps(vz, sign), _mm_set1_ps(volume_.far)),
    };
    const int planeCount = volume_.background ? kClipPlaneCount - 1 : kClipPlaneCount;
    __m128i code = _mm_setzero_si128();
    for (int i = 0; i < planeCount; ++i) {
      code = _mm_or_si128(
          code, _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(planes[i], zero)), _mm_set1_epi32(1 << i)));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(icode), code);
  }
  for (int j = 0; j < 4; ++j) {
    const uint32_t i = index[j];
    const Vec3 p{ax[j], ay[j], pz[j]};
    Facing& facing = facing_[i];
    facing.outcode = static_cast<uint32_t>(icode[j]);
    const float fog = fogFactor(-pz[j]);
    TexCoord t[2];
    for (int k = 0; k < 2; ++k) {
      const TexCoordSource& src = g.texture[k];
      switch (src.gen) {
        case TexGen::Mesh:
          if (i < g.texCoords.size()) t[k] = g.texCoords[i];
          break;
        case TexGen::Environment:
          t[k] = environmentCoord({envX[j], envY[j], envZ[j]});
          break;
        case TexGen::Projected:
          t[k] = {projU[j], projV[j]};
          break;
      }
      if (src.matrix.flags() != Matrix4::kIdentityFlags) {
        const Vec3 m = src.matrix.transformPoint({t[k].u, t[k].v, 0.0f});
        t[k] = {m.x, m.y};
      }
    }
    if (keepClip) {
      ClipVertex& c = clip_[i];
      c.p = p;
      c.a[kR] = acr[j];
      c.a[kG] = acg[j];
      c.a[kB] = acb[j];
      c.a[kA] = aa[j];
      c.a[kSR] = asr[j];
      c.a[kSG] = asg[j];
      c.a[kSB] = asb[j];
      c.a[kFog] = fog;
      c.a[kU0] = t[0].u;
      c.a[kV0] = t[0].v;
      c.a[kU1] = t[1].u;
      c.a[kV1] = t[1].v;
    }
    if (facing.outcode != 0) continue;
    if (!(okMask & (1 << j))) {
      facing.outcode = kNoScreen;
      continue;
    }
    ScreenVertex& out = vertices_[screenBase_ + i];
    out.x = ix[j];
    out.y = iy[j];
    out.rhw = arhw[j];
    out.depth = adepth[j];
    out.diffuse = static_cast<uint32_t>(ialpha[j]) | static_cast<uint32_t>(icolour[j]);
    out.specular = (byteOf(fog) << 24) | static_cast<uint32_t>(ispecular[j]);
    out.u0 = t[0].u;
    out.v0 = t[0].v;
    out.u1 = t[1].u;
    out.v1 = t[1].v;
  }
#else
  (void)g;
  (void)b;
  (void)normalMatrix;
  (void)index;
  (void)keepClip;
#endif
}

bool GeometryPipeline::addMeshGroup(const MeshGroupInput& g, MeshGroupResult* result) {
  *result = {};
  const size_t vertexCount = g.positions.size();
  if (!g.normals.empty() && g.normals.size() != vertexCount) return false;
  // Only the vertices the group uses are prepared, each once, in vertex order
  // (which keeps the mesh's arrays streaming through the cache).
  used_.assign(vertexCount, 0);
  {
    // Through local pointers: a byte store may alias anything, so the
    // vector's own pointer would be reloaded at every index.
    uint8_t* used = used_.data();
    const uint32_t* index = g.indices.data();
    const uint32_t* end = index + g.indices.size();
    uint32_t highest = 0;
    for (; index != end; ++index) {
      const uint32_t i = *index;
      highest = std::max(highest, i);
      if (i < vertexCount) used[i] = 1;
    }
    if (!g.indices.empty() && highest >= vertexCount) return false;
  }

  // Normals are carried by the inverse transpose so that non-uniform scales
  // keep them perpendicular; a singular model-view (a zero scale) falls back to
  // the plain transform.
  Matrix4 normalMatrix = g.modelView;
  if (!g.normals.empty()) {
    if (const std::optional<Matrix4> inverse = g.modelView.inverse()) {
      normalMatrix = inverse->transposed();
    }
  }

  // Per vertex: what the facing test reads, the screen form that unclipped
  // facets copy, and the clip vertex, which only clipping and edges need.
  // Kept apart so that the facet loop touches no more than it uses.
  const bool keepClip = g.needsClipping || g.edges.any();
  if (facing_.size() < vertexCount) facing_.resize(vertexCount);
  // The group's screen vertices, by vertex index, in the frame's array.
  screenBase_ = vertices_.size();
  vertices_.resize(screenBase_ + vertexCount);
  if (keepClip && clip_.size() < vertexCount) clip_.resize(vertexCount);
  BatchSetup batch;
  if (batchSetup(g, &batch)) {
    uint32_t lanes[4];
    int n = 0;
    for (size_t i = 0; i < vertexCount; ++i) {
      if (!used_[i]) continue;
      lanes[n++] = static_cast<uint32_t>(i);
      if (n == 4) {
        prepareBatch(g, batch, normalMatrix, lanes, keepClip);
        n = 0;
      }
    }
    if (n > 0) {
      // The last lane repeats into the spare ones; preparing a vertex twice
      // writes the same values twice.
      for (int k = n; k < 4; ++k) lanes[k] = lanes[n - 1];
      prepareBatch(g, batch, normalMatrix, lanes, keepClip);
    }
  }
  for (size_t i = 0; i < vertexCount && !batch.used; ++i) {
    if (!used_[i]) continue;
    const auto index = static_cast<uint32_t>(i);
    ClipVertex c;
    Facing& f = facing_[i];
    if (g.normals.empty()) {
      prepareVertex(g, index, nullptr, &c, &f);
    } else {
      const Vec3 n = normalMatrix.transformVector(g.normals[i]).normalized();
      prepareVertex(g, index, &n, &c, &f);
    }
    if (f.outcode == 0 && !toScreen(c, &vertices_[screenBase_ + i])) f.outcode = kNoScreen;
    if (keepClip) clip_[i] = c;
  }

  const size_t triangleCount = g.indices.size() / 3;
  TriangleRun& run = result->facets;
  triangles_.reserve(triangles_.size() + triangleCount);
  for (size_t t = 0; t < triangleCount; ++t) {
    const uint32_t ia = g.indices[3 * t], ib = g.indices[3 * t + 1], ic = g.indices[3 * t + 2];
    const Facing& a = facing_[ia];
    const Facing& b = facing_[ib];
    const Facing& c = facing_[ic];
    if (a.outcode & b.outcode & c.outcode & kPlaneBits) continue;
    // Facing is decided in camera space, where the eye is the origin; the
    // projection factors are positive for any ordinary zoom and a mirrored
    // projection mirrors the screen too, so this agrees with screen winding.
    if (g.cullBackFaces && dot(faceNormal(a.eye, b.eye, c.eye), a.eye) >= 0.0f) continue;
    const uint32_t codes = a.outcode | b.outcode | c.outcode;
    const uint32_t crossing = codes & kPlaneBits;
    if (crossing == 0) {
      if (codes & kNoScreen) continue;
      if (run.count == 0) run.first = static_cast<uint32_t>(triangles_.size());
      const auto base = static_cast<uint32_t>(screenBase_);
      appendTriangle(base + ia, base + ib, base + ic);
      ++run.count;
      for (const Facing* v : {&a, &b, &c}) {
        const double d = -static_cast<double>(v->eye.z);
        run.nearest = std::min(run.nearest, d);
        run.farthest = std::max(run.farthest, d);
      }
      continue;
    }
    const ClipVertex in[3] = {clip_[ia], clip_[ib], clip_[ic]};
    ClipVertex out[kMaxClipVertices];
    const int n = clipTriangle(volume_, in, crossing, out);
    if (n >= 3) emit(out, n, &run);
  }

  if (g.edges.any()) addMeshEdges(g, &result->edges);
  return result->facets.count > 0 || result->edges.count > 0;
}

namespace {

struct EdgeKey {
  uint32_t w[6];
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};
struct EdgeKeyHash {
  size_t operator()(const EdgeKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : k.w) h = (h ^ w) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
struct EdgeFaces {
  uint32_t a = 0, b = 0;  // vertex indices of the first occurrence
  int faces = 0;
  Vec3 normal[2];
  bool front[2] = {false, false};
};

EdgeKey keyOf(Vec3 p, Vec3 q) {
  // Positions are compared bit for bit (with -0 taken as 0) and ordered, so
  // that both facets of an edge find the same entry whichever way they run.
  auto bits = [](float f) { return kwm::bitCast<uint32_t>(f == 0.0f ? 0.0f : f); };
  uint32_t pa[3] = {bits(p.x), bits(p.y), bits(p.z)};
  uint32_t qa[3] = {bits(q.x), bits(q.y), bits(q.z)};
  if (std::lexicographical_compare(qa, qa + 3, pa, pa + 3)) std::swap(pa, qa);
  return {{pa[0], pa[1], pa[2], qa[0], qa[1], qa[2]}};
}

}  // namespace

void GeometryPipeline::addMeshEdges(const MeshGroupInput& g, TriangleRun* run) {
  std::unordered_map<EdgeKey, EdgeFaces, EdgeKeyHash> edges;
  const size_t triangleCount = g.indices.size() / 3;
  for (size_t t = 0; t < triangleCount; ++t) {
    const uint32_t idx[3] = {g.indices[3 * t], g.indices[3 * t + 1], g.indices[3 * t + 2]};
    const Vec3 fn = faceNormal(facing_[idx[0]].eye, facing_[idx[1]].eye, facing_[idx[2]].eye);
    const bool front = dot(fn, facing_[idx[0]].eye) < 0.0f;
    const Vec3 unit = fn.normalized();
    for (int e = 0; e < 3; ++e) {
      const uint32_t i = idx[e];
      const uint32_t j = idx[(e + 1) % 3];
      EdgeFaces& f = edges[keyOf(g.positions[i], g.positions[j])];
      if (f.faces == 0) {
        f.a = i;
        f.b = j;
      }
      if (f.faces < 2) {
        f.normal[f.faces] = unit;
        f.front[f.faces] = front;
      }
      ++f.faces;
    }
  }

  const float creaseCos = std::cos(g.edges.creaseAngle * std::numbers::pi_v<float> / 180.0f);
  for (const auto& [key, f] : edges) {
    const EdgeStyle* style = nullptr;
    const bool shown = f.front[0] || (f.faces >= 2 && f.front[1]) || !g.cullBackFaces;
    if (f.faces >= 2 && f.front[0] != f.front[1] && g.edges.silhouette.thickness) {
      style = &g.edges.silhouette;
    } else if (f.faces == 1 && shown && g.edges.boundary.thickness) {
      style = &g.edges.boundary;
    } else if (f.faces >= 2 && shown && g.edges.sharp.thickness &&
               dot(f.normal[0], f.normal[1]) < creaseCos) {
      style = &g.edges.sharp;
    }
    if (!style) continue;

    // The segment is cut to the depth planes in clip space; its ends then
    // project like any vertex and the screen rectangle is the line's own clip.
    ClipVertex p = clip_[f.a];
    ClipVertex q = clip_[f.b];
    bool visible = true;
    for (int plane : {0, 5}) {
      if (plane == 5 && volume_.background) continue;
      const float dp = volume_.planeValue(plane, p.p);
      const float dq = volume_.planeValue(plane, q.p);
      if (dp > 0.0f && dq > 0.0f) {
        visible = false;
        break;
      }
      ClipVertex* outside = dp > 0.0f ? &p : (dq > 0.0f ? &q : nullptr);
      if (!outside) continue;
      const ClipVertex& inside = outside == &p ? q : p;
      const float din = outside == &p ? dq : dp;
      const float dout = outside == &p ? dp : dq;
      const float t = din / (din - dout);
      ClipVertex moved;
      moved.p = inside.p + (outside->p - inside.p) * t;
      for (int k = 0; k < kClipAttributes; ++k) {
        moved.a[k] = inside.a[k] + (outside->a[k] - inside.a[k]) * t;
      }
      *outside = moved;
    }
    if (!visible) continue;
    ScreenVertex sp;
    ScreenVertex sq;
    if (!toScreen(p, &sp) || !toScreen(q, &sq)) continue;
    addEdgeLine(sp, sq, style->color, style->thickness, g.edges.margin, run);
  }
}

EdgeQuad edgeQuadCorners(float px, float py, float qx, float qy, int32_t t) {
  const float dx = qx - px;
  const float dy = qy - py;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float f = (static_cast<float>(t) + 0.5f) / length * 0.5f;
  const float nx = dy * f;
  const float ny = -dx * f;
  return {{px + nx, px - nx, qx - nx, qx + nx}, {py + ny, py - ny, qy - ny, qy + ny}};
}

bool GeometryPipeline::addEdgeLine(const ScreenVertex& p, const ScreenVertex& q, ColorRGB color,
                                   uint32_t thickness, float margin, TriangleRun* run) {
  struct End {
    float x, y, depth, rhw;
  };
  End e[2] = {{static_cast<float>(p.x), static_cast<float>(p.y), p.depth, p.rhw},
              {static_cast<float>(q.x), static_cast<float>(q.y), q.depth, q.rhw}};
  // Each side of the inset screen rectangle as (axis, bound, sign): inside when
  // sign x (coordinate - bound) >= 0.
  const float lo = margin;
  const float hiX = k_.scaledWidth - margin;
  const float hiY = k_.scaledHeight - margin;
  const struct {
    int axis;
    float bound;
    float sign;
  } sides[4] = {{0, lo, 1.0f}, {0, hiX, -1.0f}, {1, lo, 1.0f}, {1, hiY, -1.0f}};
  for (const auto& side : sides) {
    auto value = [&](const End& end) { return side.sign * ((side.axis == 0 ? end.x : end.y) - side.bound); };
    const float v0 = value(e[0]);
    const float v1 = value(e[1]);
    if (v0 < 0.0f && v1 < 0.0f) return false;
    if (v0 >= 0.0f && v1 >= 0.0f) continue;
    const int out = v0 < 0.0f ? 0 : 1;
    const End& in = e[1 - out];
    const float vin = out == 0 ? v1 : v0;
    const float vout = out == 0 ? v0 : v1;
    const float t = vin / (vin - vout);
    End& o = e[out];
    o = {in.x + (o.x - in.x) * t, in.y + (o.y - in.y) * t, in.depth + (o.depth - in.depth) * t,
         in.rhw + (o.rhw - in.rhw) * t};
  }
  const float dx = e[1].x - e[0].x;
  const float dy = e[1].y - e[0].y;
  if (dx == 0.0f && dy == 0.0f) return false;

  const int32_t t = nearest(static_cast<float>(thickness) * k_.screenScale);
  const EdgeQuad quad = edgeQuadCorners(e[0].x, e[0].y, e[1].x, e[1].y, t);

  // Colour of each end: the edge colour with that end's alpha, mixed with the
  // fog colour as far as the end is fogged.
  uint32_t colorAt[2];
  const ScreenVertex* ends[2] = {&p, &q};
  for (int i = 0; i < 2; ++i) {
    const uint32_t fog = ends[i]->fogFactor();
    float r = color.r, gr = color.g, b = color.b;
    if (fog < 0xFF) {
      const float k = static_cast<float>(fog) / 255.0f;
      r = r * k + fog_.color.r * (1.0f - k);
      gr = gr * k + fog_.color.g * (1.0f - k);
      b = b * k + fog_.color.b * (1.0f - k);
    }
    colorAt[i] = (ends[i]->diffuse & 0xFF000000u) | (byteOf(r * 255.0f) << 16) | (byteOf(gr * 255.0f) << 8) |
                 byteOf(b * 255.0f);
  }

  ScreenVertex c[4];
  for (int i = 0; i < 4; ++i) {
    const End& end = e[i < 2 ? 0 : 1];
    if (!inFixedRange(quad.x[i]) || !inFixedRange(quad.y[i])) return false;
    c[i].x = nearest(quad.x[i]);
    c[i].y = nearest(quad.y[i]);
    c[i].depth = end.depth - k_.depthEpsilon;
    c[i].rhw = end.rhw + k_.rhwEpsilon;
    c[i].diffuse = colorAt[i < 2 ? 0 : 1];
    c[i].specular = kPlainSpecular;
  }
  if (run->count == 0) run->first = static_cast<uint32_t>(triangles_.size());
  const uint32_t base = appendVertices(c, 4);
  appendTriangle(base, base + 1, base + 2);
  appendTriangle(base + 2, base + 3, base);
  run->count += 2;
  for (const End& end : e) {
    if (end.rhw > 0.0f) {
      const double d = 1.0 / static_cast<double>(end.rhw);
      run->nearest = std::min(run->nearest, d);
      run->farthest = std::max(run->farthest, d);
    }
  }
  return true;
}

bool GeometryPipeline::addQuad(const QuadInput& quad, TriangleRun* run) {
  *run = {};
  const float corners[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  const float scale = quad.modulated ? 128.0f : 255.0f;
  const uint32_t color = (byteOf(quad.visibility * 255.0f) << 24) | (byteOf(quad.color.r * scale) << 16) |
                         (byteOf(quad.color.g * scale) << 8) | byteOf(quad.color.b * scale);
  ScreenVertex v[4];
  for (int i = 0; i < 4; ++i) {
    const Vec3 p = quad.transform.transformPoint({corners[i][0], corners[i][1], 0.0f});
    const float sx = p.x * k_.scaledWidth;
    const float sy = (1.0f - p.y) * k_.scaledHeight;
    if (!inFixedRange(sx) || !inFixedRange(sy)) return false;
    v[i].x = nearest(sx);
    v[i].y = nearest(sy);
    // Behind everything: the backdrop sits on the back plane.
    v[i].depth = k_.depthScale;
    v[i].rhw = 1.0f;
    v[i].diffuse = color;
    v[i].specular = kPlainSpecular;
    v[i].u0 = v[i].u1 = corners[i][0];
    v[i].v0 = v[i].v1 = corners[i][1];
  }
  run->first = static_cast<uint32_t>(triangles_.size());
  const uint32_t base = appendVertices(v, 4);
  appendTriangle(base, base + 1, base + 2);
  appendTriangle(base + 2, base + 1, base + 3);
  run->count = 2;
  run->nearest = run->farthest = camera_.back;
  return true;
}

}  // namespace kwm::raster
