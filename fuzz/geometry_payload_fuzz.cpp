// Reads a geometry record payload (tags 2, 3, 4, 5, 55, 62 and the vertex
// animation channel 64) from the input, against an object table that holds a
// material, an indexed mesh, a subdivision surface and a non-material, as the
// decoder's table would.
//
// Input: byte 0 picks the kind (its value modulo 7); the rest is the payload,
// copied to a heap block of exactly its size so that any overread is caught.
// Checked: what was read writes a payload that reads back completely. The
// shape is then drawn (its view walked), bounded, picked, refined one level
// and its vertices moved, to run the arithmetic on whatever values came in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "geometry/geometry.h"
#include "geometry/register.h"
#include "geometry/triangle_mesh.h"
#include "geometry/vertex_animation_channel.h"
#include "ref_table.h"
#include "scene/material.h"
#include "scene/object_factory.h"

namespace {

using namespace kwm;
using namespace kwm::scene;

void check(bool ok) {
  if (!ok) std::abort();
}

class NotAMaterial final : public WorldObject {
 public:
  ObjectKind kind() const override { return ObjectKind::camera; }
};

using Table = kwm::scene::testing::RefTable;

class NoRefs final : public ObjectRefs {
 public:
  WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<SceneNode> adoptNode(int32_t) override { return nullptr; }
};

constexpr ObjectKind kKinds[] = {ObjectKind::triangleMesh,          ObjectKind::subdivisionSurface,
                                 ObjectKind::spherePrimitive,       ObjectKind::boxPrimitive,
                                 ObjectKind::meshInstance,          ObjectKind::shadowPlane,
                                 ObjectKind::vertexAnimationChannel};

// A small mesh for instances and channels to refer to.
std::unique_ptr<WorldObject> tetrahedron(ObjectKind kind) {
  PayloadWriter out;
  out.writeFloat32(1.0f);
  out.writeVec3Array(std::vector<Float4>{{1, 1, 1, 0}, {1, -1, -1, 0}, {-1, 1, -1, 0}, {-1, -1, 1, 0}});
  if (kind == ObjectKind::triangleMesh) {
    out.writeVec3Array({});
    out.writeVec3Array({});
    out.writeIntArray({});
    out.writeBool(false);
  } else {
    out.writeVec3Array({});
  }
  out.writeInt32(1);
  out.writeRef(1);
  out.writeInt32(4);
  for (uint32_t v : {0u, 1u, 2u, 0u, 3u, 1u, 0u, 2u, 3u, 1u, 3u, 2u}) out.writeVarint(v);
  if (kind == ObjectKind::subdivisionSurface) {
    for (int i = 0; i < 5; ++i) out.writeInt32(0);
  }
  out.writeUint8(0);
  std::unique_ptr<WorldObject> o = objectFactory().create(kind, {}, nullptr);
  PayloadReader in(out.bytes());
  NoRefs none;
  o->readPayload(in, none);
  return o;
}

void exercise(WorldObject& o) {
  auto* g = dynamic_cast<geometry::Geometry*>(&o);
  if (!g) {
    if (auto* c = dynamic_cast<geometry::VertexAnimationChannel*>(&o)) {
      c->apply(0.5f);
      Vec3 p;
      c->elementPosition(0.25f, 0, p);
    }
    return;
  }
  const geometry::MeshView v = g->view();
  for (int32_t l = 0; l < v.facetListCount(); ++l) {
    for (const geometry::Triangle& t : v.facetList(l)) {
      for (int c = 0; c < 3; ++c) {
        check(t.v[c] >= 0 && static_cast<size_t>(t.v[c]) < v.positions.size());
        check(t.n[c] >= 0 && static_cast<size_t>(t.n[c]) < v.normals.size());
        check(t.t[c] < 0 || static_cast<size_t>(t.t[c]) < v.texCoords.size());
      }
    }
  }
  g->boundBox();
  HitRecord hit;
  g->rayTest({0.1f, 0.2f, 5}, {-0.1f, -0.2f, -5}, hit);
  g->setDetailLevel(1);
  Vec3 p;
  if (g->vertexPosition(0, p)) g->setVertexPosition(0, p + Vec3{0.5f, 0, 0});
  g->updateVertexPositions();
  g->view();
  g->rayTest({0.1f, 0.2f, 5}, {-0.1f, -0.2f, -5}, hit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    registerSceneClasses();
    geometry::registerGeometryClasses();
    return true;
  }();
  static_cast<void>(registered);
  if (size < 1) return 0;
  const ObjectKind kind = kKinds[data[0] % std::size(kKinds)];
  const size_t length = size - 1;
  std::unique_ptr<uint8_t[]> payload(new uint8_t[length == 0 ? 1 : length]);
  if (length) std::memcpy(payload.get(), data + 1, length);

  Table table;
  table.add(std::make_unique<Material>());
  table.add(tetrahedron(ObjectKind::triangleMesh));
  table.add(tetrahedron(ObjectKind::subdivisionSurface));
  table.add(std::make_unique<NotAMaterial>());

  std::unique_ptr<WorldObject> o = objectFactory().create(kind, {}, nullptr);
  PayloadReader in(std::span<const uint8_t>(payload.get(), length));
  o->readPayload(in, table);
  exercise(*o);

  PayloadWriter out;
  o->writePayload(out, table);
  std::unique_ptr<WorldObject> again = objectFactory().create(kind, {}, nullptr);
  PayloadReader back(out.bytes());
  check(again->readPayload(back, table));
  check(back.atEnd());
  exercise(*again);
  return 0;
}
