// Vertex lighting: light records prepared once per frame and the per-vertex
// diffuse and specular sums.
//
// Everything is in camera space: the renderer's model transform starts from the
// view, so the transform handed in with a light already carries it there. The
// formulas are the engine's own fixed ones (including the cheap stand-in for a
// power of the cosine) because worlds were authored against their look.
#pragma once

#include <cstdint>
#include <span>

#include "core/color.h"
#include "core/matrix4.h"
#include "core/vec3.h"

namespace kwm::raster {

// What the lighting needs of one active light.
struct LightSource {
  Matrix4 transform;  // the model transform at the light, in camera space
  bool parallel = false;
  ColorRGB color{1.0f, 1.0f, 1.0f};
  float brightness = 1.0f;
  float beamWidth = 200.0f;     // degrees, full cone
  float innerBeamWidth = 0.5f;  // degrees, full cone
  int32_t decay = 1;            // 0 none, 1 linear, 2 quadratic; others act as 0
  float decayStart = 1.0f;
  bool diffuse = true;
  bool specular = true;
};

struct PreparedLight {
  Vec3 position;       // the light's origin in camera space
  Vec3 axis;           // unit direction it shines along (its own -z)
  float outerCos = 0;  // cos of half the beam width; squared width for parallel lights
  float innerCos = 0;  // likewise for the inner beam
  float falloff = 0;   // 1 / (outerCos - innerCos)
  int32_t decayMode = 0;
  float decayDistance = 1;  // the decay start in the light's transformed units
  ColorRGB color;
  float brightness = 0;
  bool parallel = false;
  bool diffuse = false;
  bool specular = false;
};

PreparedLight prepareLight(const LightSource& light);

// What the lighting needs of a material.
struct LightingMaterial {
  ColorRGB diffuse;
  ColorRGB ambient;
  ColorRGB specular;
  float selfIllumination = 0.0f;
  float shininess = 0.0f;  // 0..1; the rough-surface shader reads it
  float shininessStrength = 0.0f;
  float specularPower = 1.0f;  // 2^(10 x shininess)
  int32_t shader = 1;          // 0 and 3 reflection, 1 half-vector, 2 rough surface
  bool colorFromMap = false;   // a colour map supplies the colour: effective colours white
};

// Colour sums, unclamped: a vertex nearer a decaying light than its decay start
// gets more than the brightness.
struct VertexLight {
  ColorRGB diffuse;
  ColorRGB specular;
};

// The diffuse sum before any light: self-illumination plus the ambient part.
ColorRGB startingDiffuse(const LightingMaterial& m, ColorRGB frameAmbient);

// Lights the vertex at camera-space position v with unit normal n by every light
// whose bit is set in lightMask (light i is bit i; lights from the 33rd on never
// light anything).
VertexLight lightVertex(const LightingMaterial& m, ColorRGB frameAmbient,
                        std::span<const PreparedLight> lights, uint32_t lightMask, Vec3 v, Vec3 n);

// The weight of one light at a vertex before colours (brightness with cone and
// decay), and the unit direction towards the light; false when the light adds
// nothing there. Exposed for tests of the cone and decay arithmetic.
struct LightReach {
  Vec3 direction;    // unit vector from the vertex to the light
  float cosine = 0;  // direction . n
  float weight = 0;
};
bool lightReach(const PreparedLight& light, Vec3 v, Vec3 n, LightReach* out);

// The specular term of one light for the given shader (l the light direction,
// unit), before colours, weight and strength.
float specularTerm(const LightingMaterial& m, Vec3 v, Vec3 n, Vec3 l, float cosine);

// 1 - (1 - l) (g + 1) / 4, squared, times l: the approximation of l^(g/2) used
// for highlights; 0 where the bracket is not positive.
float highlight(float l, float g);

}  // namespace kwm::raster
