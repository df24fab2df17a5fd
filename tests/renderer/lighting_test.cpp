// Vertex lighting on hand-computed cases.
#include "raster/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kwm::raster {
namespace {

constexpr float kTol = 1e-5f;

LightingMaterial white() {
  LightingMaterial m;
  m.diffuse = {1.0f, 1.0f, 1.0f};
  return m;
}

// A light at the camera-space origin shining along -z.
LightSource spot(float beam, float inner) {
  LightSource l;
  l.beamWidth = beam;
  l.innerBeamWidth = inner;
  l.decay = 0;
  return l;
}

TEST(Lighting, PreparedLightTakesPositionAndAxisFromItsTransform) {
  LightSource l;
  // Turned a quarter about +y and moved: -z of its frame becomes -x.
  l.transform = Matrix4::rotation({0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float> / 2) *
                Matrix4::translation({1.0f, 2.0f, 3.0f});
  l.beamWidth = 90.0f;
  l.innerBeamWidth = 30.0f;
  l.decay = 2;
  l.decayStart = 2.0f;
  const PreparedLight p = prepareLight(l);
  EXPECT_NEAR(p.position.x, 1.0f, kTol);
  EXPECT_NEAR(p.position.y, 2.0f, kTol);
  EXPECT_NEAR(p.position.z, 3.0f, kTol);
  EXPECT_NEAR(p.axis.x, -1.0f, kTol);
  EXPECT_NEAR(p.axis.z, 0.0f, kTol);
  EXPECT_NEAR(p.outerCos, std::cos(45.0f * std::numbers::pi_v<float> / 180.0f), kTol);
  EXPECT_NEAR(p.innerCos, std::cos(15.0f * std::numbers::pi_v<float> / 180.0f), kTol);
  EXPECT_NEAR(p.falloff, 1.0f / (p.outerCos - p.innerCos), 1e-4f);
  EXPECT_EQ(p.decayMode, 2);
  EXPECT_NEAR(p.decayDistance, 2.0f, kTol);

  // Decay start is measured in the light's transformed units.
  l.transform = Matrix4::scale({3.0f, 3.0f, 3.0f});
  EXPECT_NEAR(prepareLight(l).decayDistance, 6.0f, kTol);

  // Parallel lights: no decay, and the cone slots hold the squared widths.
  l.parallel = true;
  const PreparedLight q = prepareLight(l);
  EXPECT_EQ(q.decayMode, 0);
  EXPECT_EQ(q.decayDistance, 1.0f);
  EXPECT_EQ(q.outerCos, 90.0f * 90.0f);
  EXPECT_EQ(q.innerCos, 30.0f * 30.0f);
}

TEST(Lighting, ConeFalloffIsLinearBetweenTheCones) {
  // Beam 60 and inner 20 degrees: co = cos 30, ci = cos 10. A vertex 20 degrees
  // off the axis at depth 1, its normal towards the light: s = cos 20,
  // w = (co - s) / (co - ci) = 0.62018656, cosine = cos 20.
  const PreparedLight p = prepareLight(spot(60.0f, 20.0f));
  const float t20 = std::tan(20.0f * std::numbers::pi_v<float> / 180.0f);
  LightReach r;
  ASSERT_TRUE(lightReach(p, {t20, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}, &r));
  EXPECT_NEAR(r.weight, 0.62018656f, 1e-5f);
  EXPECT_NEAR(r.cosine, 0.93969262f, 1e-6f);
  const VertexLight lit =
      lightVertex(white(), {}, std::span(&p, 1), 1, {t20, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f});
  EXPECT_NEAR(lit.diffuse.r, 0.58278474f, 1e-5f);

  // Inside the inner cone the full brightness; outside the outer cone nothing;
  // behind the light nothing.
  const float t5 = std::tan(5.0f * std::numbers::pi_v<float> / 180.0f);
  ASSERT_TRUE(lightReach(p, {t5, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}, &r));
  EXPECT_FLOAT_EQ(r.weight, 1.0f);
  const float t40 = std::tan(40.0f * std::numbers::pi_v<float> / 180.0f);
  EXPECT_FALSE(lightReach(p, {t40, 0.0f, -1.0f}, {0.0f, 0.0f, 1.0f}, &r));
  EXPECT_FALSE(lightReach(p, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -1.0f}, &r));

  // A beam of 180 degrees or more has no cone at all.
  const PreparedLight wide = prepareLight(spot(200.0f, 0.5f));
  ASSERT_TRUE(lightReach(wide, {5.0f, 0.0f, 0.1f}, {-1.0f, 0.0f, 0.0f}, &r));
  EXPECT_FLOAT_EQ(r.weight, 1.0f);
}

TEST(Lighting, DecayModes) {
  // A point light at the origin with decay start 2; vertices straight below
  // the light at distance 4 and 1, normals towards it.
  const struct {
    int decay;
    float distance;
    float weight;
  } cases[] = {
      {0, 4.0f, 1.0f},  {1, 4.0f, 0.5f},  // dd x s = 2 / 4
      {2, 4.0f, 0.25f},                   // dd^2 x s^2 = 4 / 16
      {1, 1.0f, 2.0f},                    // nearer than the decay start: more than the brightness
      {2, 1.0f, 4.0f},  {7, 4.0f, 1.0f},  // not a decay mode: none
  };
  for (const auto& c : cases) {
    LightSource l = spot(200.0f, 0.5f);
    l.decay = c.decay;
    l.decayStart = 2.0f;
    const PreparedLight p = prepareLight(l);
    LightReach r;
    ASSERT_TRUE(lightReach(p, {0.0f, 0.0f, -c.distance}, {0.0f, 0.0f, 1.0f}, &r));
    EXPECT_NEAR(r.weight, c.weight, kTol) << c.decay << " at " << c.distance;
  }
}

TEST(Lighting, NothingFromLightsThatCannotReach) {
  const PreparedLight base = prepareLight(spot(200.0f, 0.5f));
  const Vec3 v{0.0f, 0.0f, -2.0f};
  const Vec3 n{0.0f, 0.0f, 1.0f};
  LightReach r;
  PreparedLight p = base;
  p.brightness = 0.0f;
  EXPECT_FALSE(lightReach(p, v, n, &r));
  p = base;
  p.diffuse = p.specular = false;
  EXPECT_FALSE(lightReach(p, v, n, &r));
  EXPECT_FALSE(lightReach(base, v, -n, &r));  // the light is behind the surface
  // A light whose mask bit is clear adds nothing.
  const VertexLight none = lightVertex(white(), {}, std::span(&base, 1), 0, v, n);
  EXPECT_EQ(none.diffuse.r, 0.0f);
}

TEST(Lighting, StartingSumsMixSelfIlluminationAndAmbient) {
  LightingMaterial m;
  m.diffuse = {0.8f, 0.6f, 0.4f};
  m.ambient = {0.5f, 0.5f, 0.5f};
  m.selfIllumination = 0.25f;
  const ColorRGB ambient{0.2f, 0.4f, 0.6f};
  // D x 0.25 + (A x ambient) x 0.75.
  ColorRGB s = startingDiffuse(m, ambient);
  EXPECT_NEAR(s.r, 0.275f, kTol);
  EXPECT_NEAR(s.g, 0.3f, kTol);
  EXPECT_NEAR(s.b, 0.325f, kTol);
  // A colour map supplies the colour: both effective colours are white.
  m.colorFromMap = true;
  s = startingDiffuse(m, ambient);
  EXPECT_NEAR(s.r, 0.4f, kTol);
  EXPECT_NEAR(s.g, 0.55f, kTol);
  EXPECT_NEAR(s.b, 0.7f, kTol);
}

// A parallel light coming from 45 degrees between +x and +z onto a vertex at
// (0, 0, -5) facing the eye.
PreparedLight obliqueParallel() {
  LightSource l;
  l.parallel = true;
  l.transform = Matrix4::rotation({0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float> / 4);
  return prepareLight(l);
}

TEST(Lighting, HalfVectorSpecularOfShader1) {
  // H = L - V^ = (0.7071, 0, 1.7071), l = cos^2(22.5) = 0.85355339; p = 4 so
  // g = 8, j = 1 - (1 - l) x 9 / 4 = 0.67049513, term = l j^2 = 0.38372664.
  const PreparedLight p = obliqueParallel();
  ASSERT_NEAR(p.axis.x, -0.70710678f, kTol);
  ASSERT_NEAR(p.axis.z, -0.70710678f, kTol);
  LightingMaterial m;
  m.specular = {1.0f, 0.5f, 0.25f};
  m.shininessStrength = 2.0f;
  m.specularPower = 4.0f;
  m.shader = 1;
  const VertexLight lit = lightVertex(m, {}, std::span(&p, 1), 1, {0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 1.0f});
  EXPECT_NEAR(lit.specular.r, 2.0f * 0.38372664f, 1e-5f);
  EXPECT_NEAR(lit.specular.g, 0.38372664f, 1e-5f);
  EXPECT_NEAR(lit.specular.b, 0.5f * 0.38372664f, 1e-5f);
}

TEST(Lighting, ReflectionSpecularOfShaders0And3) {
  // R = V - 2 (V.N) N = (0, 0, 5), c = R.L = 3.5355, l = c^2 / |R|^2 = 0.5;
  // g = p / 2 = 2, j = 1 - 0.5 x 3 / 4 = 0.625, term = 0.5 x 0.390625.
  const PreparedLight p = obliqueParallel();
  for (int shader : {0, 3}) {
    LightingMaterial m;
    m.specular = {1.0f, 1.0f, 1.0f};
    m.shininessStrength = 1.0f;
    m.specularPower = 4.0f;
    m.shader = shader;
    const VertexLight lit = lightVertex(m, {}, std::span(&p, 1), 1, {0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(lit.specular.r, 0.1953125f, 1e-5f) << shader;
  }
}

TEST(Lighting, HighlightApproximation) {
  EXPECT_FLOAT_EQ(highlight(1.0f, 100.0f), 1.0f);
  EXPECT_FLOAT_EQ(highlight(0.5f, 2.0f), 0.5f * 0.625f * 0.625f);
  // Past the bracket's zero there is no highlight.
  EXPECT_EQ(highlight(0.5f, 8.0f), 0.0f);
}

TEST(Lighting, RoughSurfaceShaderPeaksAtTheMirrorDirection) {
  LightingMaterial m;
  m.diffuse = {0.5f, 0.5f, 0.5f};
  m.specular = {1.0f, 1.0f, 1.0f};
  m.shininessStrength = 1.0f;
  m.shader = 2;
  const Vec3 n{0.0f, 0.0f, 1.0f};
  const Vec3 v{0.0f, 0.0f, -5.0f};
  // (Very rough surfaces, roughness above 0.7, spread their Beckmann peak into
  // a ring away from the mirror direction, as that distribution does.)
  for (float shininess : {0.5f, 0.7f, 1.0f}) {
    m.shininess = shininess;
    const float mirror = specularTerm(m, v, n, {0.0f, 0.0f, 1.0f}, 1.0f);
    const Vec3 off = Vec3{0.5f, 0.0f, 1.0f}.normalized();
    const float aside = specularTerm(m, v, n, off, off.z);
    EXPECT_TRUE(std::isfinite(mirror)) << shininess;
    EXPECT_GT(mirror, aside) << shininess;
    EXPECT_GE(aside, 0.0f) << shininess;
  }
  // Smoother surfaces concentrate the highlight.
  m.shininess = 0.5f;
  const float rough = specularTerm(m, v, n, {0.0f, 0.0f, 1.0f}, 1.0f);
  m.shininess = 0.9f;
  EXPECT_GT(specularTerm(m, v, n, {0.0f, 0.0f, 1.0f}, 1.0f), rough);
  // Seen from below the surface: nothing.
  EXPECT_EQ(specularTerm(m, {0.0f, 0.0f, 5.0f}, n, {0.0f, 0.0f, 1.0f}, 1.0f), 0.0f);
}

}  // namespace
}  // namespace kwm::raster
