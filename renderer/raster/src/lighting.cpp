#include "raster/lighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kwm::raster {

namespace {

constexpr float kDegToHalfRad = std::numbers::pi_v<float> / 180.0f * 0.5f;

ColorRGB effectiveDiffuse(const LightingMaterial& m) {
  return m.colorFromMap ? ColorRGB{1.0f, 1.0f, 1.0f} : m.diffuse;
}
ColorRGB effectiveAmbient(const LightingMaterial& m) {
  return m.colorFromMap ? ColorRGB{1.0f, 1.0f, 1.0f} : m.ambient;
}

ColorRGB mul(ColorRGB a, ColorRGB b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
ColorRGB scaled(ColorRGB a, float s) { return {a.r * s, a.g * s, a.b * s}; }
void add(ColorRGB& a, ColorRGB b) {
  a.r += b.r;
  a.g += b.g;
  a.b += b.b;
}

// Cook-Torrance with a Beckmann distribution and Schlick's Fresnel term. The
// Fresnel reflectance at normal incidence is the mean of the effective diffuse
// colour (capped below 1 so that the grazing rise stays visible) and the
// roughness is 1 - shininess (kept above 0, where the distribution turns into
// a spike). Returned as reflected light per unit of incoming light, so the
// incident cosine that the BRDF's denominator carries has already cancelled.
float roughSurfaceTerm(const LightingMaterial& m, Vec3 v, Vec3 n, Vec3 l, float nl) {
  const Vec3 e = -v.normalized();
  const float nv = dot(n, e);
  if (nv <= 0.0f) return 0.0f;
  const Vec3 h = (l + e).normalized();
  const float nh = dot(n, h);
  const float vh = dot(e, h);
  if (nh <= 0.0f || vh <= 0.0f) return 0.0f;
  const ColorRGB d = effectiveDiffuse(m);
  const float f0 = std::min((d.r + d.g + d.b) / 3.0f, 0.9999f);
  const float rough = std::max(1.0f - m.shininess, 0.00001f);
  const float m2 = rough * rough;
  const float nh2 = nh * nh;
  const float distribution =
      std::exp((nh2 - 1.0f) / (nh2 * m2)) / (std::numbers::pi_v<float> * m2 * nh2 * nh2);
  const float fresnel = f0 + (1.0f - f0) * std::pow(1.0f - vh, 5.0f);
  const float geometry = std::min({1.0f, 2.0f * nh * nv / vh, 2.0f * nh * nl / vh});
  return fresnel * distribution * geometry / (4.0f * nv);
}

}  // namespace

PreparedLight prepareLight(const LightSource& light) {
  PreparedLight p;
  p.position = light.transform.transformPoint({0.0f, 0.0f, 0.0f});
  p.axis = (light.transform.transformPoint({0.0f, 0.0f, -1.0f}) - p.position).normalized();
  if (light.parallel) {
    // The vertex stage never reads cones of parallel lights; these values are
    // what the record has always held for them.
    p.outerCos = light.beamWidth * light.beamWidth;
    p.innerCos = light.innerBeamWidth * light.innerBeamWidth;
  } else {
    p.outerCos = std::cos(light.beamWidth * kDegToHalfRad);
    p.innerCos = std::cos(light.innerBeamWidth * kDegToHalfRad);
  }
  // Equal cones give an infinite factor; it is never used, since the band
  // between the cones where it applies is then empty.
  p.falloff = 1.0f / (p.outerCos - p.innerCos);
  p.decayMode = light.parallel ? 0 : light.decay;
  p.decayDistance = 1.0f;
  if (p.decayMode > 0) {
    p.decayDistance = (light.transform.transformPoint({0.0f, 0.0f, -light.decayStart}) - p.position).length();
  }
  p.color = light.color;
  p.brightness = light.brightness;
  p.parallel = light.parallel;
  p.diffuse = light.diffuse;
  p.specular = light.specular;
  return p;
}

ColorRGB startingDiffuse(const LightingMaterial& m, ColorRGB frameAmbient) {
  const float si = m.selfIllumination;
  ColorRGB sum = scaled(effectiveDiffuse(m), si);
  add(sum, scaled(mul(effectiveAmbient(m), frameAmbient), 1.0f - si));
  return sum;
}

bool lightReach(const PreparedLight& light, Vec3 v, Vec3 n, LightReach* out) {
  const Vec3 l = light.parallel ? -light.axis : light.position - v;
  const float d = dot(l, n);
  const float b = light.brightness;
  if (d <= 0.0f || b <= 0.0f || !(light.diffuse || light.specular)) return false;
  if (light.parallel) {
    *out = {l, d, b};
    return true;
  }
  const float s = 1.0f / l.length();
  float w = b;
  if (light.outerCos >= 0.0f) {
    const float a = -dot(l, light.axis);
    if (a <= 0.0f) return false;
    const float co = light.outerCos;
    if (co * co >= a * a * s * s) return false;  // outside the outer cone
    if (a * s < light.innerCos) w = b * (co - a * s) * light.falloff;
  }
  if (light.decayMode == 1) {
    w *= light.decayDistance * s;
  } else if (light.decayMode == 2) {
    w *= light.decayDistance * light.decayDistance * s * s;
  }
  *out = {l * s, d * s, w};
  return true;
}

float highlight(float l, float g) {
  const float j = 1.0f - (1.0f - l) * (g + 1.0f) * 0.25f;
  return j > 0.0f ? l * j * j : 0.0f;
}

float specularTerm(const LightingMaterial& m, Vec3 v, Vec3 n, Vec3 l, float cosine) {
  const float p = m.specularPower;
  switch (m.shader) {
    case 2:
      return roughSurfaceTerm(m, v, n, l, cosine);
    case 0:
    case 3: {
      const Vec3 r = v - n * (2.0f * dot(v, n));
      const float c = dot(r, l);
      if (c <= 0.0f) return 0.0f;
      return highlight(c * c / r.lengthSquared(), p * 0.5f);
    }
    default: {
      const Vec3 h = l - v.normalized();
      const float c = dot(h, n);
      if (c <= 0.0f) return 0.0f;
      return highlight(c * c / h.lengthSquared(), 2.0f * p);
    }
  }
}

VertexLight lightVertex(const LightingMaterial& m, ColorRGB frameAmbient,
                        std::span<const PreparedLight> lights, uint32_t lightMask, Vec3 v, Vec3 n) {
  VertexLight out{startingDiffuse(m, frameAmbient), {}};
  const ColorRGB diffuse = effectiveDiffuse(m);
  const float keep = 1.0f - m.selfIllumination;
  const bool shiny = m.shininessStrength > 0.0f;
  const size_t count = std::min<size_t>(lights.size(), 32);
  for (size_t i = 0; i < count; ++i) {
    if (!(lightMask & (1u << i))) continue;
    const PreparedLight& light = lights[i];
    LightReach reach;
    if (!lightReach(light, v, n, &reach)) continue;
    if (light.diffuse) {
      add(out.diffuse, scaled(mul(diffuse, light.color), reach.weight * reach.cosine * keep));
    }
    if (shiny && light.specular) {
      const float term = specularTerm(m, v, n, reach.direction, reach.cosine);
      if (term > 0.0f) {
        add(out.specular, scaled(mul(m.specular, light.color), reach.weight * m.shininessStrength * term));
      }
    }
  }
  return out;
}

}  // namespace kwm::raster
