/*
 * Shared behaviour for shapes that can be drawn and picked, built on the MeshView that each shape
 * returns from view(). Picking, the default bound box and the default vertex count all read that
 * view, so a shape that supplies one gets them without code of its own. Material slots are held
 * apart from the facet lists and grow on demand. A shape also keeps references to its instances,
 * so that a change to its geometry marks their bounds dirty along with its own. The free functions
 * at the end do the triangle arithmetic for normals and picking.
 */
#include "geometry/geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kwm::geometry {

// List i runs from start i up to, but not including, start i + 1: starts {0, 4, 9} make list 1 the
// triangles 4 to 8. Starts that run backwards or past the triangles give an empty span.
std::span<const Triangle> MeshView::facetList(int32_t i) const {
  if (i < 0 || i >= facetListCount()) return {};
  const auto first = static_cast<std::size_t>(facetListStart[static_cast<std::size_t>(i)]);
  const auto last = static_cast<std::size_t>(facetListStart[static_cast<std::size_t>(i) + 1]);
  if (first > last || last > triangles.size()) return {};
  return triangles.subspan(first, last - first);
}

scene::Material* asMaterial(scene::WorldObject* object) {
  // The kind decides, as it does for every ref the loader follows: a class
  // registered for the material kind is a Material.
  return object && object->kind() == scene::ObjectKind::material ? static_cast<scene::Material*>(object)
                                                                 : nullptr;
}

Geometry::~Geometry() = default;

int32_t Geometry::vertexCount() const { return static_cast<int32_t>(view().positions.size()); }

// There may be fewer slots than facet lists, so a list without a slot reads as having no material.
scene::Material* Geometry::material(int32_t i) const {
  if (i < 0 || i >= facetListCount() || static_cast<std::size_t>(i) >= materials_.size()) return nullptr;
  return materials_[static_cast<std::size_t>(i)].get();
}

// Null clears the slot, while an object of another kind is refused and the slot keeps what it had.
// Slots skipped when the array grows stay empty.
bool Geometry::setMaterial(int32_t i, scene::WorldObject* material) {
  if (i < 0 || i >= facetListCount()) return false;
  scene::Material* m = asMaterial(material);
  if (material && !m) return false;
  if (static_cast<std::size_t>(i) >= materials_.size()) materials_.resize(static_cast<std::size_t>(i) + 1);
  materials_[static_cast<std::size_t>(i)] = scene::ObjectRef<scene::Material>(m);
  return true;
}

void Geometry::setDetail(float detail) {
  // NaN and values far outside the int range must not reach the conversion.
  if (!(detail > 0.0f)) {
    setDetailLevel(0);
    return;
  }
  // Half the int range leaves room for float rounding, so the converted value still fits. Halves
  // round up: 2.5 gives level 3, 0.4 gives level 0.
  const float clamped = std::min(detail, static_cast<float>(std::numeric_limits<int32_t>::max() / 2));
  setDetailLevel(static_cast<int32_t>(std::lround(clamped)));
}

bool Geometry::vertexPosition(int32_t i, Vec3& out) const {
  static_cast<void>(i);
  static_cast<void>(out);
  return false;
}

bool Geometry::setVertexPosition(int32_t i, Vec3 p) {
  static_cast<void>(i);
  static_cast<void>(p);
  return false;
}

// Shapes whose vertices cannot move report none here even when vertexCount() is positive, as for a
// box with its 8 corners.
int Geometry::baseVertexCount() const { return hasMovableVertices() ? vertexCount() : 0; }

// The result is dropped, so an index the shape refuses is passed over silently.
void Geometry::setBaseVertexPosition(int index, Vec3 position) { setVertexPosition(index, position); }

void Geometry::addInstance(Geometry* instance) {
  if (!instance || instance == this) return;
  // Drop instances that are gone, and do not list one twice.
  std::erase_if(instances_, [](const scene::ObjectRef<Geometry>& r) { return !r; });
  for (const auto& r : instances_)
    if (r.get() == instance) return;
  instances_.emplace_back(instance);
}

int Geometry::instanceCount() const {
  return static_cast<int>(
      std::count_if(instances_.begin(), instances_.end(),
                    [](const scene::ObjectRef<Geometry>& r) { return static_cast<bool>(r); }));
}

// Call this after the vertices change; the boxes are only marked here, not computed.
void Geometry::geometryChanged() {
  markBoundDirty();
  for (const auto& r : instances_)
    if (Geometry* g = r.get()) g->markBoundDirty();
}

void Geometry::recordHit(scene::HitRecord& hit, float t, Vec3 local, int32_t facetList, float u, float v) {
  // Written as a negated comparison so that a NaN t is rejected too. The distance kept is the
  // fraction along the segment, while the point is converted to world space.
  if (!(t < hit.distance)) return;
  hit.distance = t;
  hit.node = this;
  hit.point = localToWorld().transformPoint(local);
  hit.facetList = facetList;
  hit.u = u;
  hit.v = v;
}

// p0 and p1 are in the shape's own coordinates. The box test comes first, so a segment that misses
// the box, or enters it no nearer than the hit already held, never reaches the triangles.
void Geometry::rayTest(Vec3 p0, Vec3 p1, scene::HitRecord& hit) {
  if (!isPickable()) return;
  float entry = 0.0f;
  if (!boundBox().intersectsSegment(p0, p1, &entry) || !(entry < hit.distance)) return;
  const MeshView mesh = view();
  const auto nv = mesh.positions.size();
  const auto nt = mesh.texCoords.size();
  // Starting from the existing hit means only a strictly nearer triangle can replace it; on a tie
  // the first one found stays.
  float bestT = hit.distance;
  int32_t bestList = -1;
  const Triangle* best = nullptr;
  float bestU = 0.0f, bestV = 0.0f;
  for (int32_t list = 0; list < mesh.facetListCount(); ++list) {
    for (const Triangle& tri : mesh.facetList(list)) {
      bool valid = true;
      for (int32_t vi : tri.v) valid = valid && vi >= 0 && static_cast<std::size_t>(vi) < nv;
      if (!valid) continue;
      float t, bu, bv;
      if (!intersectSegmentTriangle(p0, p1, mesh.positions[static_cast<std::size_t>(tri.v[0])],
                                    mesh.positions[static_cast<std::size_t>(tri.v[1])],
                                    mesh.positions[static_cast<std::size_t>(tri.v[2])], t, bu, bv))
        continue;
      if (t < bestT) {
        bestT = t;
        bestList = list;
        best = &tri;
        bestU = bu;
        bestV = bv;
      }
    }
  }
  if (!best) return;
  float u = 0.0f, v = 0.0f;
  bool hasCoords = true;
  for (int32_t ti : best->t) hasCoords = hasCoords && ti >= 0 && static_cast<std::size_t>(ti) < nt;
  if (hasCoords) {
    // Weights of the three corners, summing to 1: bestU = 0.25 and bestV = 0.25 give 0.5, 0.25 and
    // 0.25. If any coordinate index is out of range, u and v stay 0.
    const float w[3] = {1.0f - bestU - bestV, bestU, bestV};
    for (int c = 0; c < 3; ++c) {
      const TexCoord& tc = mesh.texCoords[static_cast<std::size_t>(best->t[c])];
      u += w[c] * tc.u;
      v += w[c] * tc.v;
    }
  }
  recordHit(hit, bestT, lerp(p0, p1, bestT), bestList, u, v);
}

void Geometry::detach() {
  // The slots stay: a shape's facet lists do not go away with their materials.
  for (auto& m : materials_) m.reset();
  SceneNode::detach();
}

void Geometry::recomputeBoundBox() {
  const MeshView mesh = view();
  if (mesh.positions.empty()) return;
  Vec3 lo = mesh.positions[0], hi = mesh.positions[0];
  for (const Vec3& p : mesh.positions) {
    lo = min(lo, p);
    hi = max(hi, p);
  }
  // The box is given as its low corner and its size, so x from -1 to 3 becomes -1 and 4.
  storeBoundBox(BoundBox::axisAligned(lo, hi - lo));
}

void Geometry::copyFieldsTo(scene::WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  // The copy must itself be a Geometry, since the cast is unchecked. It shares the materials but
  // does not take over the list of instances.
  static_cast<Geometry&>(copy).materials_ = materials_;
}

void computeVertexNormals(std::span<const Vec3> positions, std::span<const Triangle> triangles,
                          std::vector<Vec3>& normals) {
  normals.assign(positions.size(), Vec3{});
  const auto n = positions.size();
  for (const Triangle& tri : triangles) {
    bool valid = true;
    for (int32_t vi : tri.v) valid = valid && vi >= 0 && static_cast<std::size_t>(vi) < n;
    if (!valid) continue;
    const Vec3 p[3] = {positions[static_cast<std::size_t>(tri.v[0])],
                       positions[static_cast<std::size_t>(tri.v[1])],
                       positions[static_cast<std::size_t>(tri.v[2])]};
    // Normalized so that a triangle's area carries no weight; only the corner angle does. A flat
    // square cut along its diagonal thus gives each corner 90 degrees in total, whether from one
    // triangle or two of 45.
    const Vec3 face = cross(p[1] - p[0], p[2] - p[0]).normalized();
    for (int c = 0; c < 3; ++c) {
      const Vec3 e1 = (p[(c + 1) % 3] - p[c]).normalized();
      const Vec3 e2 = (p[(c + 2) % 3] - p[c]).normalized();
      // Rounding can push the dot product just past 1, where acos would return NaN.
      const float angle = std::acos(std::clamp(dot(e1, e2), -1.0f, 1.0f));
      normals[static_cast<std::size_t>(tri.v[c])] += face * angle;
    }
  }
  for (Vec3& v : normals) v = v.normalized();
}

bool intersectSegmentTriangle(Vec3 p0, Vec3 p1, Vec3 a, Vec3 b, Vec3 c, float& t, float& bu, float& bv) {
  // Moller-Trumbore on the segment direction, without culling either side.
  const Vec3 d = p1 - p0;
  const Vec3 e1 = b - a, e2 = c - a;
  const Vec3 pv = cross(d, e2);
  const float det = dot(e1, pv);
  // Zero means the segment is parallel to the triangle or the triangle has no area. Either sign
  // passes, which is what lets both sides be hit.
  if (!(std::fabs(det) > 0.0f)) return false;
  const float inv = 1.0f / det;
  const Vec3 s = p0 - a;
  const float u = dot(s, pv) * inv;
  if (!(u >= 0.0f && u <= 1.0f)) return false;
  const Vec3 q = cross(s, e1);
  const float v = dot(d, q) * inv;
  if (!(v >= 0.0f && u + v <= 1.0f)) return false;
  const float tt = dot(e2, q) * inv;
  if (!(tt >= 0.0f && tt <= 1.0f)) return false;
  // The outputs are written only on a hit, so callers must not read them after false. bu and bv
  // are the weights of b and c; a has the rest.
  t = tt;
  bu = u;
  bv = v;
  return true;
}

}  // namespace kwm::geometry
