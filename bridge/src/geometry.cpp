// The natives of com/talvora/kwm22/Geometry: a shape's vertices, its facet
// lists' materials and its subdivision detail.
#include "geometry/geometry.h"

#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/material.h"

using namespace kwm::bridge;
using kwm::Vec3;
using kwm::geometry::Geometry;

namespace {

// A refused index (outside the vertices, or a shape whose vertices are
// generated) is IAE 110, found under the lock.
void storeVertex(JRIEnv* env, jref self, int32_t index, Vec3 position) {
  Rejection rejected;
  withObjectAs<Geometry>(env, self, [&](Geometry& shape) {
    if (!shape.setVertexPosition(index, position)) {
      rejected.set(kIllegalArgument, 110);
      return;
    }
    requestRedraw(shape);
  });
  rejected.post(env);
}

}  // namespace

extern "C" {

float native_com_talvora_kwm22_Geometry_getDetail(JRIEnv* env, jref self) {
  return readAs<Geometry, float>(env, self, [](Geometry& shape) { return shape.detail(); });
}

int32_t native_com_talvora_kwm22_Geometry_getDetailLevel(JRIEnv* env, jref self) {
  return readAs<Geometry, int32_t>(env, self, [](Geometry& shape) { return shape.detailLevel(); });
}

jref native_com_talvora_kwm22_Geometry_getMaterial(JRIEnv* env, jref self, int32_t index) {
  Handout material;
  withObjectAs<Geometry>(env, self, [&](Geometry& shape) { material = handoutOf(shape.material(index)); });
  return handOver(env, material);
}

int32_t native_com_talvora_kwm22_Geometry_getNumFacetLists(JRIEnv* env, jref self) {
  return readAs<Geometry, int32_t>(env, self, [](Geometry& shape) { return shape.facetListCount(); });
}

int32_t native_com_talvora_kwm22_Geometry_getNumVertices(JRIEnv* env, jref self) {
  return readAs<Geometry, int32_t>(env, self, [](Geometry& shape) { return shape.vertexCount(); });
}

// Null when the shape refuses the index.
jref native_com_talvora_kwm22_Geometry_getVertexPosition(JRIEnv* env, jref self, int32_t index) {
  Vec3 position;
  bool found = false;
  withObjectAs<Geometry>(env, self, [&](Geometry& shape) { found = shape.vertexPosition(index, position); });
  return found ? newVector(env, position) : nullptr;
}

void native_com_talvora_kwm22_Geometry_setDetail(JRIEnv* env, jref self, float detail) {
  changeAs<Geometry>(env, self, [&](Geometry& shape) { shape.setDetail(detail); });
}

void native_com_talvora_kwm22_Geometry_setDetailLevel(JRIEnv* env, jref self, int32_t level) {
  changeAs<Geometry>(env, self, [&](Geometry& shape) { shape.setDetailLevel(level); });
}

// Null clears the facet list's material. A material the world no longer
// holds (or another world's) changes nothing rather than clearing it.
void native_com_talvora_kwm22_Geometry_setMaterial(JRIEnv* env, jref self, int32_t index, jref material) {
  const uint32_t handle = material ? handleOf(env, material) : 0;
  if (material && handle == 0) return;
  withObjectAs<Geometry>(env, self, [&](Geometry& shape) {
    kwm::scene::WorldObject* chosen = nullptr;
    if (handle != 0 && !(chosen = objectInWorldAs<kwm::scene::Material>(handle, *shape.world()))) return;
    if (shape.setMaterial(index, chosen)) requestRedraw(shape);
  });
}

void native_com_talvora_kwm22_Geometry_setVertexPosition(JRIEnv* env, jref self, int32_t index,
                                                         jref position) {
  Vec3 p;
  if (!vectorArgument(env, position, p)) return;
  storeVertex(env, self, index, p);
}

void native_com_talvora_kwm22_Geometry_setVertexPositionXYZ(JRIEnv* env, jref self, int32_t index, float x,
                                                            float y, float z) {
  storeVertex(env, self, index, Vec3{x, y, z});
}

void native_com_talvora_kwm22_Geometry_updateVertexPositions(JRIEnv* env, jref self) {
  changeAs<Geometry>(env, self, [](Geometry& shape) { shape.updateVertexPositions(); });
}

}  // extern "C"
