#include "geometry/primitives.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::geometry {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// --- Box: corner i has x = +0.5 when bit 0 is set, y = +0.5 for bit 1, z = 1
// for bit 2.
constexpr Vec3 kBoxCorners[8] = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f},  {-0.5f, 0.5f, 0.0f},
                                 {0.5f, 0.5f, 0.0f},   {-0.5f, -0.5f, 1.0f}, {0.5f, -0.5f, 1.0f},
                                 {-0.5f, 0.5f, 1.0f},  {0.5f, 0.5f, 1.0f}};
constexpr Vec3 kBoxNormals[6] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
// The whole image on every face: top-left, top-right, bottom-right,
// bottom-left as the face is seen from outside.
constexpr TexCoord kBoxTexCoords[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
// Per face (in the order of the normals), its corners top-left, top-right,
// bottom-right, bottom-left seen from outside.
constexpr int32_t kBoxFaces[6][4] = {{4, 5, 1, 0}, {5, 7, 3, 1}, {7, 6, 2, 3},
                                     {6, 4, 0, 2}, {6, 7, 5, 4}, {0, 1, 3, 2}};

struct BoxData {
  Triangle triangles[12];
  int32_t facetListStart[2] = {0, 12};
  BoxData() {
    for (int f = 0; f < 6; ++f) {
      const int32_t* c = kBoxFaces[f];
      // (top-left, bottom-left, bottom-right) and (top-left, bottom-right,
      // top-right): counter-clockwise from outside.
      triangles[2 * f] = {{c[0], c[3], c[2]}, {f, f, f}, {0, 3, 2}};
      triangles[2 * f + 1] = {{c[0], c[2], c[1]}, {f, f, f}, {0, 2, 1}};
    }
  }
};

const BoxData& boxData() {
  static const BoxData data;
  return data;
}

Vec3 spherePoint(int32_t ring, int32_t rings, int32_t segment, int32_t segments) {
  // Chosen so that the pick formula gives u = segment / segments and
  // v = ring / rings here.
  const float phi = kPi * (static_cast<float>(ring) / static_cast<float>(rings) - 0.5f);
  const float alpha = 2.0f * kPi * (static_cast<float>(segment) / static_cast<float>(segments) - 0.5f);
  return {std::sin(alpha) * std::cos(phi), -std::cos(alpha) * std::cos(phi), std::sin(phi)};
}

}  // namespace

TexCoord sphereTexCoord(Vec3 p) {
  float u = std::atan2(p.x, -p.y) / (2.0f * kPi) + 0.5f;
  if (u >= 1.0f) u -= 1.0f;
  if (u < 0.0f) u += 1.0f;
  const float v = std::atan2(p.z, std::sqrt(p.x * p.x + p.y * p.y)) / kPi + 0.5f;
  return {u, v};
}

// --- SpherePrimitive ---

SpherePrimitive::SpherePrimitive() {
  materials_.resize(1);
  tessellate();
}

MeshView SpherePrimitive::view() const {
  return {positions_, positions_, texCoords_, triangles_, facetListStart_};
}

void SpherePrimitive::setCounts(int32_t segments, int32_t rings) {
  segments_ = std::min(segments, kMaxCount);
  rings_ = std::min(rings, kMaxCount);
  tessellate();
  geometryChanged();
}

void SpherePrimitive::tessellate() {
  const int32_t s = std::max(segments_, kMinSegments);
  const int32_t r = std::max(rings_, kMinRings);
  // The south pole, rings 1 .. r-1 of s points each, the north pole.
  positions_.clear();
  positions_.push_back({0, 0, -1});
  for (int32_t i = 1; i < r; ++i)
    for (int32_t j = 0; j < s; ++j) positions_.push_back(spherePoint(i, r, j, s));
  positions_.push_back({0, 0, 1});
  const auto pos = [&](int32_t i, int32_t j) {
    if (i == 0) return 0;
    if (i == r) return 1 + (r - 1) * s;
    return 1 + (i - 1) * s + j % s;
  };
  // Coordinates on the full (s + 1) x (r + 1) grid: the seam column repeats.
  texCoords_.clear();
  for (int32_t i = 0; i <= r; ++i)
    for (int32_t j = 0; j <= s; ++j)
      texCoords_.push_back(
          {static_cast<float>(j) / static_cast<float>(s), static_cast<float>(i) / static_cast<float>(r)});
  const auto tex = [&](int32_t i, int32_t j) { return i * (s + 1) + j; };
  triangles_.clear();
  for (int32_t i = 0; i < r; ++i) {
    for (int32_t j = 0; j < s; ++j) {
      // Quad (i, j), (i, j+1), (i+1, j+1), (i+1, j): two triangles turning
      // outward; at a pole one of them has no area and is left out.
      const int32_t a = pos(i, j), b = pos(i, j + 1), c = pos(i + 1, j + 1), d = pos(i + 1, j);
      if (i > 0) triangles_.push_back({{a, b, c}, {a, b, c}, {tex(i, j), tex(i, j + 1), tex(i + 1, j + 1)}});
      if (i + 1 < r)
        triangles_.push_back({{a, c, d}, {a, c, d}, {tex(i, j), tex(i + 1, j + 1), tex(i + 1, j)}});
    }
  }
  facetListStart_[1] = static_cast<int32_t>(triangles_.size());
}

bool SpherePrimitive::vertexPosition(int32_t i, Vec3& out) const {
  if (i < 0 || i >= vertexCount()) return false;
  out = positions_[static_cast<std::size_t>(i)];
  return true;
}

void SpherePrimitive::rayTest(Vec3 p0, Vec3 p1, scene::HitRecord& hit) {
  if (!isPickable()) return;
  const Vec3 d = p1 - p0;
  const float a = dot(d, d);
  if (!(a > 0.0f)) return;
  const float b = dot(p0, d);
  const float c = dot(p0, p0) - 1.0f;
  const float disc = b * b - a * c;
  if (!(disc >= 0.0f)) return;
  const float root = std::sqrt(disc);
  // The entry when p0 is outside, the exit when it is inside.
  float t = (-b - root) / a;
  if (t < 0.0f) t = (-b + root) / a;
  if (!(t >= 0.0f && t <= 1.0f)) return;
  const Vec3 p = lerp(p0, p1, t);
  const TexCoord tc = sphereTexCoord(p);
  recordHit(hit, t, p, 0, tc.u, tc.v);
}

void SpherePrimitive::recomputeBoundBox() { storeBoundBox(BoundBox::axisAligned({-1, -1, -1}, {2, 2, 2})); }

void SpherePrimitive::visitFields(scene::PayloadFields& v) {
  SceneNode::visitFields(v);
  scene::WorldObject* material = materials_[0].get();
  v.ref("material", scene::RefClass::material, scene::RefUse::refer, material);
  if (v.incoming()) materials_[0] = scene::ObjectRef<scene::Material>(asMaterial(material));
  int32_t s = segments_, r = rings_;
  v.i32("tessellation1", s);
  v.i32("tessellation2", r);
  if (v.incoming()) setCounts(s, r);
}

void SpherePrimitive::copyFieldsTo(scene::WorldObject& copy) const {
  Geometry::copyFieldsTo(copy);
  static_cast<SpherePrimitive&>(copy).setCounts(segments_, rings_);
}

// --- BoxPrimitive ---

BoxPrimitive::BoxPrimitive() { materials_.resize(1); }

MeshView BoxPrimitive::view() const {
  const BoxData& d = boxData();
  return {kBoxCorners, kBoxNormals, kBoxTexCoords, d.triangles, d.facetListStart};
}

bool BoxPrimitive::vertexPosition(int32_t i, Vec3& out) const {
  if (i < 0 || i >= 8) return false;
  out = kBoxCorners[i];
  return true;
}

void BoxPrimitive::recomputeBoundBox() { storeBoundBox(BoundBox::axisAligned({-0.5f, -0.5f, 0}, {1, 1, 1})); }

void BoxPrimitive::visitFields(scene::PayloadFields& v) {
  SceneNode::visitFields(v);
  scene::WorldObject* material = materials_[0].get();
  v.ref("material", scene::RefClass::material, scene::RefUse::refer, material);
  if (!v.incoming()) return;
  materials_[0] = scene::ObjectRef<scene::Material>(asMaterial(material));
  geometryChanged();
}

}  // namespace kwm::geometry
