/*
 * Tests the geometry nodes by building payload bytes by hand, reading them into nodes and then
 * looking at the drawable view, the bound box, pick results and the bytes written back. A
 * TestTable turns reference numbers in a payload into objects and back, so it has to hold the
 * referenced objects before a payload is read. Vertex edits take two steps: positions are set
 * first, and updateVertexPositions then brings normals, bounds and refined levels up to date. The
 * fixture registers the classes with the shared object factory, on which creation by kind and
 * cloning depend.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "../scene/scene_test_support.h"
#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "geometry/mesh_instance.h"
#include "geometry/primitives.h"
#include "geometry/register.h"
#include "geometry/shadow_plane.h"
#include "geometry/subdivision_surface.h"
#include "geometry/triangle_mesh.h"
#include "geometry/vertex_animation_channel.h"
#include "scene/channel_kinds.h"
#include "scene/general_transform.h"
#include "scene/image.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::geometry {
namespace {

using scene::ObjectKind;
using scene::testing::expectNear;
using scene::testing::TestTable;
using scene::testing::W;

// A shadow-map stand-in: the image kind a shadow plane's material shows,
// keeping the plane it is linked to. Registered for kind 63 so that copies
// made through the factory are of this class.
class ShadowImage final : public scene::Image {
 public:
  ObjectKind kind() const override { return ObjectKind::imageShadowMap; }
  void setShadowPlane(scene::SceneNode* plane) override {
    plane_ = scene::ObjectRef<scene::SceneNode>(plane);
  }
  scene::SceneNode* shadowPlane() const override { return plane_.get(); }

 private:
  scene::ObjectRef<scene::SceneNode> plane_;
};

// Registration happens once for the whole suite, before its first test, because the factory is
// shared by the tests and not rebuilt for each.
class GeometryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene::registerSceneClasses();
    registerGeometryClasses();
    // The shadow plane test casts a cloned image of this kind to ShadowImage, which is valid only
    // while this creator is the one in use.
    scene::objectFactory().registerKind(ObjectKind::imageShadowMap,
                                        [] { return std::unique_ptr<scene::WorldObject>(new ShadowImage); });
  }
};

// Payload arrays take four floats per vector; the fourth is set to 0 here.
std::vector<Float4> f4(std::initializer_list<Vec3> points) {
  std::vector<Float4> out;
  for (Vec3 p : points) out.push_back({p.x, p.y, p.z, 0});
  return out;
}

// Writes the projection block that ends a mesh or surface payload: the kind, a 4x4 matrix, three
// flips and three tile factors. Kinds outside 1..6, such as 0 or 200, consist of the kind byte
// alone, so a reader must not expect more after them.
void writeProjection(PayloadWriter& out, uint8_t kind) {
  out.writeUint8(kind);
  if (kind < 1 || kind > 6) return;
  // Indices 0, 5, 10 and 15 are the diagonal, which makes this the identity.
  for (int i = 0; i < 16; ++i) out.writeFloat32(i % 5 == 0 ? 1.0f : 0.0f);
  out.writeBool(false);
  // The middle flip and the middle tile factor differ from their neighbours, so a value lost or
  // swapped on the way through a node shows up in the written bytes.
  out.writeBool(true);
  out.writeBool(false);
  out.writeFloat32(1.0f);
  out.writeFloat32(2.0f);
  out.writeFloat32(1.0f);
}

// A tag-2 payload: one facet list per entry of `lists`, faces given by vertex
// indices and, when the arrays are not empty, the same indices for normals
// and texture coordinates.
struct MeshSpec {
  // One index serves all three arrays, so normals and texture coordinates, when given, need an
  // entry for every vertex a face names.
  std::vector<Float4> positions, normals, texCoords;
  std::vector<int32_t> faceValues;
  bool faceValuesInUse = false;
  std::vector<std::pair<int32_t, std::vector<std::array<uint32_t, 3>>>> lists;  // material ref, faces
  uint8_t projection = 0;
};

// Lays out the arrays first and the facet lists after them. The order matters because a face does
// not say how many indices it has: a reader can tell only from whether the normal and coordinate
// arrays were empty.
std::vector<uint8_t> meshPayload(const MeshSpec& m) {
  PayloadWriter out;
  out.writeFloat32(1.0f);
  out.writeVec3Array(m.positions);
  out.writeVec3Array(m.normals);
  out.writeVec3Array(m.texCoords);
  out.writeIntArray(m.faceValues);
  out.writeBool(m.faceValuesInUse);
  out.writeInt32(static_cast<int32_t>(m.lists.size()));
  for (const auto& [ref, faces] : m.lists) {
    out.writeRef(ref);
    out.writeInt32(static_cast<int32_t>(faces.size()));
    // The indices are grouped by array and not by corner: with normals and coordinates the face
    // {0, 1, 2} is written as 0 1 2 0 1 2 0 1 2, with positions alone as 0 1 2.
    for (const auto& f : faces) {
      for (uint32_t v : f) out.writeVarint(v);
      if (!m.normals.empty())
        for (uint32_t v : f) out.writeVarint(v);
      if (!m.texCoords.empty())
        for (uint32_t v : f) out.writeVarint(v);
    }
  }
  writeProjection(out, m.projection);
  return out.take();
}

// Describes a surface payload with a single facet list. display is the level to show and built the
// number of levels to build; a display level above built is lowered on reading, as the level test
// checks. There are no normals in this layout.
struct SurfaceSpec {
  std::vector<Float4> positions, texCoords;
  std::vector<std::array<uint32_t, 3>> faces;
  int32_t material = 0;
  int32_t display = 0, built = 0;
  std::vector<std::tuple<uint32_t, uint32_t, float>> creases;
  std::vector<std::pair<uint32_t, uint32_t>> hidden;
  int32_t flags = 0;
  uint8_t projection = 0;
};

std::vector<uint8_t> surfacePayload(const SurfaceSpec& s) {
  PayloadWriter out;
  // This first value is the node's visibility; the clone test expects to find 0.5 again.
  out.writeFloat32(0.5f);
  out.writeVec3Array(s.positions);
  out.writeVec3Array(s.texCoords);
  // The number of facet lists, followed by the material and faces of that one list.
  out.writeInt32(1);
  out.writeRef(s.material);
  out.writeInt32(static_cast<int32_t>(s.faces.size()));
  for (const auto& f : s.faces) {
    for (uint32_t v : f) out.writeVarint(v);
    if (!s.texCoords.empty())
      for (uint32_t v : f) out.writeVarint(v);
  }
  out.writeInt32(s.display);
  out.writeInt32(s.built);
  out.writeInt32(static_cast<int32_t>(s.creases.size()));
  for (const auto& [a, b, w] : s.creases) {
    out.writeVarint(a);
    out.writeVarint(b);
    out.writeFloat32(w);
  }
  out.writeInt32(static_cast<int32_t>(s.hidden.size()));
  for (const auto& [a, b] : s.hidden) {
    out.writeVarint(a);
    out.writeVarint(b);
  }
  out.writeInt32(s.flags);
  writeProjection(out, s.projection);
  return out.take();
}

// Reads a payload into a default-constructed node, without the factory. The node is returned even
// when reading fails, so a test can look at what a broken payload leaves behind; callers that care
// pass ok.
template <class T>
std::unique_ptr<T> readAs(const std::vector<uint8_t>& bytes, TestTable& table, bool* ok = nullptr) {
  auto node = std::make_unique<T>();
  PayloadReader in(bytes);
  const bool read = node->readPayload(in, table);
  // Success also requires that no bytes are left over, which catches a reader that stops early.
  if (ok) *ok = read && in.atEnd();
  return node;
}

// Needs the table the node was read with, or references could come out under other numbers and the
// byte comparisons would fail.
std::vector<uint8_t> writeOf(const scene::WorldObject& o, const TestTable& table) {
  PayloadWriter out;
  o.writePayload(out, table);
  return out.take();
}

// --- Payloads: every tag reads and writes back the same bytes ---------------

TEST_F(GeometryTest, EveryTagWritesBackWhatItRead) {
  TestTable table;
  const int32_t matA = table.add(std::make_unique<scene::Material>());
  const int32_t matB = table.add(std::make_unique<scene::Material>());
  // This mesh is never given a payload; it only serves as a target for the references in the
  // instance and channel payloads.
  auto meshNode = std::make_unique<TriangleMesh>();
  const int32_t mesh = table.add(std::move(meshNode));

  const std::vector<Float4> tri = f4({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // The third components 7, 8 and 9 play no part in a two-dimensional coordinate, yet they must
  // return in the written bytes. The second list winds its face the other way round, so the order
  // of corners is checked too.
  MeshSpec withAll{tri,
                   f4({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
                   f4({{0, 0, 7}, {1, 0, 8}, {0, 1, 9}}),
                   {5, -3},
                   true,
                   {{matA, {{0, 1, 2}}}, {matB, {{2, 1, 0}}}},
                   0};
  // Reference 0 means no material, and 200 is a projection kind outside the known range that still
  // has to be written back as it was.
  MeshSpec bare{tri, {}, {}, {}, false, {{0, {{0, 1, 2}}}}, 200};
  MeshSpec projected{tri, {}, {}, {}, false, {{matA, {{0, 1, 2}}}}, 3};
  SurfaceSpec surface{
      tri, f4({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {{0, 1, 2}}, matB, 1, 2, {{0, 1, 1.5f}}, {{1, 2}}, 6, 5};

  PayloadWriter sphere;
  sphere.writeFloat32(0.25f);
  sphere.writeRef(matA);
  sphere.writeInt32(12);
  sphere.writeInt32(31);
  PayloadWriter box;
  box.writeFloat32(1.0f);
  box.writeRef(matB);
  PayloadWriter instance;
  instance.writeFloat32(1.0f);
  instance.writeRef(mesh);
  // Three materials, the middle one null, for a mesh that was given no facet lists: the instance
  // must keep the references without matching them against the mesh.
  instance.writeInt32(3);
  instance.writeRef(matB);
  instance.writeRef(0);
  instance.writeRef(matA);
  PayloadWriter plane;
  plane.writeFloat32(1.0f);
  plane.writeRef(matA);
  PayloadWriter channel;
  channel.writeInt32(1);
  channel.writeRef(mesh);
  channel.writeFloatArray(std::vector<float>{0.0f, 2.0f});
  channel.writeInt32(2);
  // The two keys hold one and two offsets, so arrays of uneven length have to survive as well.
  channel.writeVec3Array(f4({{1, 0, 0}}));
  channel.writeVec3Array(f4({{0, 2, 0}, {0, 0, 3}}));
  channel.writeVec3Array(f4({{0, 0, 0}, {1, 1, 1}}));
  channel.writeInt32(2);
  channel.writeIntArray(std::vector<int32_t>{0, 1});
  channel.writeIntArray(std::vector<int32_t>{0, 1});
  channel.writeFloatArray(std::vector<float>{1.0f, 0.5f});
  channel.writeIntArray(std::vector<int32_t>{1, 2});
  channel.writeBool(true);

  struct Case {
    const char* name;
    ObjectKind kind;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"mesh with normals, coordinates and face values", ObjectKind::triangleMesh, meshPayload(withAll)},
      {"mesh without normals, unknown projection kind", ObjectKind::triangleMesh, meshPayload(bare)},
      {"mesh with a spherical projection", ObjectKind::triangleMesh, meshPayload(projected)},
      {"subdivision surface", ObjectKind::subdivisionSurface, surfacePayload(surface)},
      {"sphere", ObjectKind::spherePrimitive, sphere.take()},
      {"box", ObjectKind::boxPrimitive, box.take()},
      {"mesh instance", ObjectKind::meshInstance, instance.take()},
      {"shadow plane", ObjectKind::shadowPlane, plane.take()},
      {"vertex animation channel", ObjectKind::vertexAnimationChannel, channel.take()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Goes through the factory by kind, which also checks that each class is registered; a kind
    // without a creator would stop the test at the next line.
    std::unique_ptr<scene::WorldObject> o = scene::objectFactory().create(c.kind, W("x"), nullptr);
    ASSERT_NE(o, nullptr);
    PayloadReader in(c.bytes);
    EXPECT_TRUE(o->readPayload(in, table));
    // Bytes left unread here would mean that the reader and the payload layout disagree, even
    // where the read itself reported success.
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(writeOf(*o, table), c.bytes);
    // The cast gives null for a class that does not derive from Geometry, and such a kind skips
    // the node type check.
    if (auto* g = dynamic_cast<Geometry*>(o.get())) {
      EXPECT_EQ(g->type(), scene::NodeType::geometry);
    }
  }
}

TEST_F(GeometryTest, CutPayloadsFailAndKeepWhatWasRead) {
  TestTable table;
  const std::vector<uint8_t> full = meshPayload(
      {f4({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {}, {}, {}, false, {{0, {{0, 1, 2}, {0, 2, 1}}}}, 0});
  // Tries each shorter length, starting with no bytes at all. The full length is left out because
  // that payload reads successfully.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    bool ok = true;
    auto mesh = readAs<TriangleMesh>(bytes, table, &ok);
    EXPECT_FALSE(ok) << cut;
    // Whatever was read is drawable.
    const MeshView v = mesh->view();
    // The full payload has two faces, so a shortened one can offer two at most. Asking for the
    // view also checks that a half-read node can still build one.
    EXPECT_LE(v.triangles.size(), 2u);
  }
}

TEST_F(GeometryTest, FacesNamingMissingVerticesAreKeptButNotDrawn) {
  TestTable table;
  const std::vector<uint8_t> bytes = meshPayload(
      {f4({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {}, {}, {}, false, {{0, {{0, 1, 2}, {0, 1, 9}}}}, 0});
  bool ok = false;
  auto mesh = readAs<TriangleMesh>(bytes, table, &ok);
  EXPECT_TRUE(ok);
  // Vertex 9 does not exist among the three, so the second face is missing from the view. The
  // facet list still counts two faces, because the file's data must be written back unchanged.
  EXPECT_EQ(mesh->view().triangles.size(), 1u);
  EXPECT_EQ(mesh->facetLists()[0].size(), 2u);
  EXPECT_EQ(writeOf(*mesh, table), bytes);
}

TEST_F(GeometryTest, NormalsAreComputedFromTheFacesWhenTheFileHasNone) {
  TestTable table;
  // A flat square of two triangles, and a closed regular tetrahedron.
  const std::vector<uint8_t> square = meshPayload({f4({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}),
                                                   {},
                                                   {},
                                                   {},
                                                   false,
                                                   {{0, {{0, 1, 2}, {0, 2, 3}}}},
                                                   0});
  auto flat = readAs<TriangleMesh>(square, table);
  EXPECT_TRUE(flat->normalsComputed());
  ASSERT_EQ(flat->view().normals.size(), 4u);
  // Both triangles lie in z = 0 and wind counter-clockwise seen from above, so each vertex gets
  // the plane's normal.
  for (Vec3 n : flat->view().normals) expectNear(n, {0, 0, 1});

  // The faces around each vertex are arranged evenly, so the sideways parts of their normals
  // cancel and the vertex's own direction remains. This holds only if all four faces wind outward.
  const std::vector<uint8_t> tetra = meshPayload({f4({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}}),
                                                  {},
                                                  {},
                                                  {},
                                                  false,
                                                  {{0, {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}}},
                                                  0});
  auto t = readAs<TriangleMesh>(tetra, table);
  const MeshView v = t->view();
  ASSERT_EQ(v.normals.size(), 4u);
  // Each vertex normal points away from the centre, along the vertex.
  for (std::size_t i = 0; i < 4; ++i) expectNear(v.normals[i], v.positions[i].normalized(), 2e-3f);
  // Computed normals come one per vertex, so each corner must use the same index for its normal as
  // for its position.
  for (const Triangle& tri : v.triangles)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(tri.n[c], tri.v[c]);

  // They follow moved vertices, and the file keeps having none.
  ASSERT_TRUE(flat->setVertexPosition(2, {1, 1, 1}));
  flat->updateVertexPositions();
  // With vertex 2 raised to (1, 1, 1) the faces' normals point along (0, -1, 1) and (-1, 0, 1).
  // Their sum (-1, -1, 2) has an x of about -0.41 once normalised.
  EXPECT_GT(std::fabs(flat->view().normals[2].x), 0.1f);
  const std::vector<uint8_t> written = writeOf(*flat, table);
  PayloadReader back(written);
  TriangleMesh again;
  again.readPayload(back, table);
  // Had the computed normals been written out, the second mesh would take them for file normals
  // and stop following its vertices.
  EXPECT_TRUE(again.normalsComputed());
}

TEST_F(GeometryTest, FileNormalsAreUsedAsGiven) {
  TestTable table;
  auto mesh = readAs<TriangleMesh>(meshPayload({f4({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                f4({{1, 0, 0}, {0, 1, 0}, {0, 0, -1}}),
                                                {},
                                                {},
                                                false,
                                                {{0, {{0, 1, 2}}}},
                                                0}),
                                   table);
  // The given normals do not match the flat face, whose own normal is (0, 0, 1), so recomputed
  // ones would be noticed.
  EXPECT_FALSE(mesh->normalsComputed());
  expectNear(mesh->view().normals[1], {0, 1, 0});
}

// --- Bound boxes --------------------------------------------------------------

TEST_F(GeometryTest, BoundBoxesComeFromTheVertices) {
  TestTable table;
  auto mesh = readAs<TriangleMesh>(
      meshPayload({f4({{-1, 2, 0}, {3, 0, 1}, {0, -4, 2}}), {}, {}, {}, false, {{0, {{0, 1, 2}}}}, 0}),
      table);
  // The vertices span x from -1 to 3, y from -4 to 2 and z from 0 to 2. Moving vertex 1 to x = 5
  // below widens x alone, from 4 to 6.
  EXPECT_EQ(mesh->boundBox(), BoundBox::axisAligned({-1, -4, 0}, {4, 6, 2}));
  mesh->setVertexPosition(1, {5, 0, 1});
  mesh->updateVertexPositions();
  EXPECT_EQ(mesh->boundBox(), BoundBox::axisAligned({-1, -4, 0}, {6, 6, 2}));

  SpherePrimitive sphere;
  // The bound is the exact sphere of radius 1, not the slightly smaller box around its facets. The
  // box stands on z = 0 and is centred in x and y, and the shadow plane is the flat square under
  // it.
  EXPECT_EQ(sphere.boundBox(), BoundBox::axisAligned({-1, -1, -1}, {2, 2, 2}));
  BoxPrimitive box;
  EXPECT_EQ(box.boundBox(), BoundBox::axisAligned({-0.5f, -0.5f, 0}, {1, 1, 1}));
  ShadowPlane plane;
  EXPECT_EQ(plane.boundBox(), BoundBox::axisAligned({-0.5f, -0.5f, 0}, {1, 1, 0}));
}

// --- Picking ------------------------------------------------------------------

TEST_F(GeometryTest, PickingAMeshFindsTheNearestFacetAndItsTextureCoordinates) {
  TestTable table;
  // Two squares, z = 0 (facet list 0) and z = 1 (facet list 1), with
  // coordinates (x, y) on both.
  const std::vector<Float4> pos =
      f4({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
  // Both squares have the same coordinates, so only the facet list and the distance tell which of
  // them was hit.
  const std::vector<Float4> tex =
      f4({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  scene::GeneralTransform root;
  root.setPosition({10, 0, 0});
  auto meshNode = readAs<TriangleMesh>(
      meshPayload({pos, {}, tex, {}, false, {{0, {{0, 1, 2}, {0, 2, 3}}}, {0, {{4, 5, 6}, {4, 6, 7}}}}, 0}),
      table);
  // The reference is taken before ownership moves to root; the mesh itself stays where it is, so
  // the reference remains valid as long as root lives.
  TriangleMesh& mesh = *meshNode;
  ASSERT_TRUE(root.addChild(std::move(meshNode)));

  struct Case {
    Vec3 from, to;
    bool hit;
    int32_t facetList;
    // fraction is the position of the hit along the segment from 0 to 1, not a length: from z = 5
    // to -5 the top square at z = 1 is met after 4 of 10 units, hence 0.4.
    float u, v, fraction;
  };
  const Case cases[] = {
      {{10.25f, 0.75f, 5}, {10.25f, 0.75f, -5}, true, 1, 0.25f, 0.75f, 0.4f},  // from above: the top square
      {{10.25f, 0.75f, -5}, {10.25f, 0.75f, 5}, true, 0, 0.25f, 0.75f, 0.5f},  // from below: the bottom one
      {{10.5f, 0.5f, 0.5f}, {10.5f, 0.5f, -5}, true, 0, 0.5f, 0.5f, 0.5f / 5.5f},  // starting between them
      {{12, 0.5f, 5}, {12, 0.5f, -5}, false, 0, 0, 0, 0},                          // beside the mesh
      {{10.5f, 0.5f, 5}, {10.5f, 0.5f, 3}, false, 0, 0, 0, 0},                     // segment ends short of it
  };
  for (const Case& c : cases) {
    scene::HitRecord hit;
    // The segment is given in world space and the mesh sits at x = 10 under root, so the walk has
    // to take the segment into the mesh's space and the hit point back out.
    root.rayTest(c.from, c.to, hit);
    if (!c.hit) {
      // A miss must leave the record without a node; the other expected values of such a case are
      // filler and are skipped.
      EXPECT_EQ(hit.node, nullptr);
      continue;
    }
    ASSERT_EQ(hit.node, &mesh);
    EXPECT_EQ(hit.facetList, c.facetList);
    EXPECT_NEAR(hit.u, c.u, 1e-5f);
    EXPECT_NEAR(hit.v, c.v, 1e-5f);
    EXPECT_NEAR(hit.distance, c.fraction, 1e-5f);
    // The point in world space.
    expectNear(hit.point, lerp(c.from, c.to, c.fraction));
  }
}

TEST_F(GeometryTest, PickingTheSphereUsesItsTextureFormula) {
  SpherePrimitive sphere;
  // Sine and cosine of 45 degrees, for a point halfway between the equator and the north pole.
  const float s = std::sqrt(0.5f);
  struct Case {
    Vec3 from, to;
    Vec3 point;
    float u, v;
  };
  // The expected u is 0.5 + atan2(x, -y) / (2 pi), with 1 brought to 0. The expected v rises with
  // latitude from 0 at the south pole to 1 at the north pole, so 45 degrees north gives 0.5 + 0.25
  // = 0.75.
  const Case cases[] = {
      {{0, -5, 0}, {0, 5, 0}, {0, -1, 0}, 0.5f, 0.5f},   // atan2(0, 1) = 0
      {{5, 0, 0}, {-5, 0, 0}, {1, 0, 0}, 0.75f, 0.5f},   // atan2(1, 0) = pi / 2
      {{-5, 0, 0}, {5, 0, 0}, {-1, 0, 0}, 0.25f, 0.5f},  // atan2(-1, 0) = -pi / 2
      {{0, 5, 0}, {0, -5, 0}, {0, 1, 0}, 0.0f, 0.5f},    // atan2(0, -1) = pi: u = 1 brought to 0
      {{0, 0, 5}, {0, 0, -5}, {0, 0, 1}, 0.0f, 1.0f},    // the north pole: atan2(0, -0) = pi
      {{0, -5 * s, 5 * s}, {0, 0, 0}, {0, -s, s}, 0.5f, 0.75f},
      {{0, 0, 0}, {0, 0, -5}, {0, 0, -1}, 0.0f, 0.0f},  // from inside: the exit point
  };
  for (const Case& c : cases) {
    scene::HitRecord hit;
    sphere.rayTest(c.from, c.to, hit);
    ASSERT_EQ(hit.node, &sphere);
    expectNear(hit.point, c.point);
    EXPECT_NEAR(hit.u, c.u, 1e-5f);
    EXPECT_NEAR(hit.v, c.v, 1e-5f);
    EXPECT_EQ(hit.facetList, 0);
    // The free function must agree with the pick, since the tessellation test takes its expected
    // coordinates from it.
    const TexCoord tc = sphereTexCoord(c.point);
    EXPECT_NEAR(tc.u, c.u, 1e-5f);
  }
  scene::HitRecord miss;
  // This line runs at x = 2, one unit outside the sphere.
  sphere.rayTest({2, -5, 0}, {2, 5, 0}, miss);
  EXPECT_EQ(miss.node, nullptr);
}

TEST_F(GeometryTest, SphereTessellationCarriesThePickFormulaCoordinates) {
  SpherePrimitive sphere;
  sphere.setCounts(40, 5);
  // The request for 40 segments is lowered to 31, while 5 rings are taken as they are.
  EXPECT_EQ(sphere.segments(), 31);
  EXPECT_EQ(sphere.rings(), 5);
  const MeshView v = sphere.view();
  // Two poles and four circles of 31 vertices between them. The poles' fans have 31 triangles each
  // and the three bands between circles 62 each, 248 in all.
  EXPECT_EQ(v.positions.size(), 2u + 4u * 31u);
  EXPECT_EQ(v.triangles.size(), 2u * 31u * 4u);
  for (const Triangle& t : v.triangles) {
    const Vec3 a = v.positions[static_cast<std::size_t>(t.v[0])],
               b = v.positions[static_cast<std::size_t>(t.v[1])],
               c = v.positions[static_cast<std::size_t>(t.v[2])];
    // Every facet faces outward.
    EXPECT_GT(dot(cross(b - a, c - a), a + b + c), 0.0f);
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = v.positions[static_cast<std::size_t>(t.v[k])];
      if (std::fabs(p.z) > 0.999f) continue;  // the poles have no single u
      const TexCoord want = sphereTexCoord(p), have = v.texCoords[static_cast<std::size_t>(t.t[k])];
      // The seam column carries u = 1 where the formula gives 0.
      EXPECT_NEAR(std::fmod(have.u, 1.0f), want.u, 1e-5f);
      // v needs no wrapping, since the seam affects u alone.
      EXPECT_NEAR(have.v, want.v, 1e-5f);
    }
  }
  sphere.setCounts(0, -4);
  // Counts that are too small are raised to 3 segments and 2 rings, the least that closes a solid:
  // two fans of three triangles.
  EXPECT_EQ(sphere.view().triangles.size(), 2u * 3u * 1u);
}

TEST_F(GeometryTest, PickingTheBoxReportsEachFacesCoordinates) {
  BoxPrimitive box;
  struct Case {
    Vec3 from, to;
    Vec3 point;
    float u, v;
  };
  // Each face is read as seen from outside, with v counted down from its upper edge. On top, x =
  // 0.25 gives u = 0.25 + 0.5 = 0.75 and y = 0.25 gives v = 0.5 - 0.25 = 0.25. The bottom face has
  // -y up, so the same y gives 0.75.
  const Case cases[] = {
      {{0.25f, 0.25f, 5}, {0.25f, 0.25f, -5}, {0.25f, 0.25f, 1}, 0.75f, 0.25f},      // top, +y up
      {{0.25f, -5, 0.75f}, {0.25f, 5, 0.75f}, {0.25f, -0.5f, 0.75f}, 0.75f, 0.25f},  // front (-y), +z up
      {{5, 0.25f, 0.75f}, {-5, 0.25f, 0.75f}, {0.5f, 0.25f, 0.75f}, 0.75f, 0.25f},   // +x side
      {{0.25f, 0.25f, -5}, {0.25f, 0.25f, 5}, {0.25f, 0.25f, 0}, 0.75f, 0.75f},      // bottom, -y up
  };
  for (const Case& c : cases) {
    scene::HitRecord hit;
    box.rayTest(c.from, c.to, hit);
    ASSERT_EQ(hit.node, &box);
    expectNear(hit.point, c.point);
    EXPECT_NEAR(hit.u, c.u, 1e-5f);
    EXPECT_NEAR(hit.v, c.v, 1e-5f);
  }
  // Eight shared corners, outward facets.
  const MeshView v = box.view();
  // Corners are shared between faces, while normals belong to the face; the loop therefore looks
  // the normal up through its own index.
  EXPECT_EQ(v.positions.size(), 8u);
  for (const Triangle& t : v.triangles) {
    const Vec3 a = v.positions[static_cast<std::size_t>(t.v[0])],
               b = v.positions[static_cast<std::size_t>(t.v[1])],
               c = v.positions[static_cast<std::size_t>(t.v[2])];
    const Vec3 n = cross(b - a, c - a).normalized();
    expectNear(n, v.normals[static_cast<std::size_t>(t.n[0])]);
    // The box's centre is (0, 0, 0.5) and not the origin, so it is taken off the facet's centre
    // before the direction is compared.
    EXPECT_GT(dot(n, (a + b + c) * (1.0f / 3.0f) - Vec3{0, 0, 0.5f}), 0.0f);
  }
}

TEST_F(GeometryTest, ThePickWalkKeepsTheNearestNode) {
  scene::GeneralTransform root;
  // The sphere is the first child and lies around the origin; the box is nested one level deeper
  // and spans z from 3 to 4. Picking from both ends makes each of them the nearest once, so a walk
  // that simply kept its first or last hit would fail.
  auto far = std::make_unique<SpherePrimitive>();
  SpherePrimitive& sphere = *far;
  auto near = std::make_unique<BoxPrimitive>();
  BoxPrimitive& box = *near;
  auto t = std::make_unique<scene::GeneralTransform>();
  t->setPosition({0, 0, 3});
  ASSERT_TRUE(t->addChild(std::move(near)));
  ASSERT_TRUE(root.addChild(std::move(far)));
  ASSERT_TRUE(root.addChild(std::move(t)));
  scene::HitRecord hit;
  root.rayTest({0, 0, 10}, {0, 0, -10}, hit);
  EXPECT_EQ(hit.node, &box);
  // The box's top is at z = 1 in its own space, raised by the transform's 3.
  expectNear(hit.point, {0, 0, 4});
  scene::HitRecord up;
  root.rayTest({0, 0, -10}, {0, 0, 10}, up);
  EXPECT_EQ(up.node, &sphere);
  // A node with visibility 0 is passed over, and the same ray goes on to the box behind it.
  sphere.setVisibility(0.0f);
  scene::HitRecord hidden;
  root.rayTest({0, 0, -10}, {0, 0, 10}, hidden);
  EXPECT_EQ(hidden.node, &box);
}

// --- Materials and instances --------------------------------------------------

TEST_F(GeometryTest, MeshInstancesShowTheMeshWithTheirOwnMaterials) {
  TestTable table;
  const int32_t a = table.add(std::make_unique<scene::Material>());
  const int32_t b = table.add(std::make_unique<scene::Material>());
  const int32_t c = table.add(std::make_unique<scene::Material>());
  // The mesh has two facet lists, with materials a and b, so the instance's own choices of c and
  // none can be told apart from them.
  const int32_t mesh = table.add(readAs<TriangleMesh>(meshPayload({f4({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                                   {},
                                                                   {},
                                                                   {},
                                                                   false,
                                                                   {{a, {{0, 1, 2}}}, {b, {{0, 2, 1}}}},
                                                                   0}),
                                                      table));
  // The table owns the mesh; this pointer is valid until the mesh is taken out and destroyed
  // further down.
  auto* m = static_cast<TriangleMesh*>(table.object(mesh));
  PayloadWriter out;
  out.writeFloat32(1.0f);
  out.writeRef(mesh);
  // One material reference for each of the mesh's two facet lists.
  out.writeInt32(2);
  out.writeRef(c);
  out.writeRef(0);
  auto instance = readAs<MeshInstance>(out.take(), table);
  EXPECT_EQ(instance->mesh(), m);
  EXPECT_EQ(m->instanceCount(), 1);
  EXPECT_EQ(instance->facetListCount(), 2);
  EXPECT_EQ(instance->material(0), table.object(c));
  EXPECT_EQ(instance->material(1), nullptr);
  // Index 2 lies past the last list and reads as null, just like a list without a material, so
  // callers cannot tell the two apart by this call.
  EXPECT_EQ(instance->material(2), nullptr);
  EXPECT_EQ(m->material(0), table.object(a));
  EXPECT_EQ(m->material(1), table.object(b));

  // Setting materials: per node, refused outside the lists or for non-materials.
  EXPECT_TRUE(instance->setMaterial(1, table.object(a)));
  EXPECT_EQ(instance->material(1), table.object(a));
  // The mesh keeps its own material b: setting one on an instance must not reach the shared mesh.
  EXPECT_EQ(m->material(1), table.object(b));
  EXPECT_FALSE(instance->setMaterial(2, table.object(a)));
  // A mesh is an object but no material, so it is refused, whereas null is accepted below and
  // clears the entry.
  EXPECT_FALSE(instance->setMaterial(0, m));
  EXPECT_TRUE(m->setMaterial(0, nullptr));
  EXPECT_EQ(m->material(0), nullptr);

  // The instance draws the mesh and follows its vertices.
  EXPECT_EQ(instance->boundBox(), m->boundBox());
  EXPECT_TRUE(instance->setVertexPosition(0, {-2, 0, 0}));
  instance->updateVertexPositions();
  EXPECT_TRUE(instance->boundDirty());
  // Vertex 0 moved from x = 0 to -2 while the others reach x = 1, so the width is 3.
  EXPECT_EQ(instance->boundBox(), BoundBox::axisAligned({-2, 0, 0}, {3, 1, 0}));
  scene::HitRecord hit;
  instance->rayTest({0.1f, 0.1f, 1}, {0.1f, 0.1f, -1}, hit);
  // The hit names the instance and not the mesh whose facets were tested, since the instance is
  // the node standing in the scene.
  EXPECT_EQ(hit.node, instance.get());

  // Only meshes can be instanced; a destroyed mesh leaves nothing to show.
  SpherePrimitive sphere;
  EXPECT_FALSE(instance->setMesh(&sphere));
  // A refused call must leave the earlier mesh in place.
  EXPECT_EQ(instance->mesh(), m);
  // Taking the mesh out of the table hands over its ownership, and reset destroys it. From here on
  // m dangles and must not be used.
  table.take(mesh).reset();
  EXPECT_EQ(instance->mesh(), nullptr);
  EXPECT_EQ(instance->facetListCount(), 0);
  EXPECT_TRUE(instance->view().triangles.empty());
}

TEST_F(GeometryTest, DestroyedMaterialsReadAsNull) {
  TestTable table;
  const int32_t a = table.add(std::make_unique<scene::Material>());
  PayloadWriter out;
  out.writeFloat32(1.0f);
  out.writeRef(a);
  auto box = readAs<BoxPrimitive>(out.take(), table);
  EXPECT_EQ(box->material(0), table.object(a));
  // The box does not keep the material alive; once the owner destroys it, the box has to notice
  // and report null instead of a stale pointer.
  table.take(a).reset();
  EXPECT_EQ(box->material(0), nullptr);
}

// --- Shadow plane ---------------------------------------------------------------

TEST_F(GeometryTest, ShadowPlanesShareFixedDataAndLinkTheirShadowMap) {
  const MeshView v = shadowPlaneView();
  ASSERT_EQ(v.positions.size(), 4u);
  const Vec3 corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
  // v runs opposite to y: the corners at y = -0.5 have v = 1.
  const TexCoord coords[4] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v.positions[i], corners[i]);
    EXPECT_EQ(v.texCoords[i], coords[i]);
  }
  ASSERT_EQ(v.triangles.size(), 2u);
  // Both triangles wind counter-clockwise seen from +z, which agrees with the single shared normal
  // (0, 0, 1).
  EXPECT_EQ((std::array{v.triangles[0].v[0], v.triangles[0].v[1], v.triangles[0].v[2]}),
            (std::array{0, 3, 2}));
  EXPECT_EQ((std::array{v.triangles[1].v[0], v.triangles[1].v[1], v.triangles[1].v[2]}),
            (std::array{3, 0, 1}));
  ASSERT_EQ(v.normals.size(), 1u);
  EXPECT_EQ(v.normals[0], (Vec3{0, 0, 1}));

  scene::World world;
  auto image = std::make_unique<ShadowImage>();
  // Plain pointers to the image and the material are kept because their owners move into the
  // world's lists below, where the objects live on at the same address.
  ShadowImage* map = image.get();
  auto material = std::make_unique<scene::Material>();
  ASSERT_TRUE(material->setColorMap(map));
  scene::Material* mat = material.get();
  world.images().push_back(std::move(image));
  world.materials().push_back(std::move(material));
  TestTable table;
  // The world already owns the material, so the table may only borrow it.
  const int32_t ref = table.addBorrowed(mat);
  PayloadWriter out;
  out.writeFloat32(1.0f);
  out.writeRef(ref);
  // The world is passed in because cloning the plane files the copied material and image in this
  // world's lists.
  auto plane = scene::objectFactory().create(ObjectKind::shadowPlane, W("floor"), &world);
  PayloadReader in(out.bytes());
  ASSERT_TRUE(plane->readPayload(in, table));
  auto* p = static_cast<ShadowPlane*>(plane.get());
  // Comparing addresses and not values shows that the plane uses the common vertex data and holds
  // no copy.
  EXPECT_EQ(p->view().positions.data(), v.positions.data());
  EXPECT_EQ(p->material(0), mat);
  // Reading the payload alone sets this link, found through the material's colour map; nothing in
  // the test sets it.
  EXPECT_EQ(map->shadowPlane(), p);

  // A copy gets its own material and shadow map, filed in the world's lists.
  std::unique_ptr<scene::WorldObject> copy = p->clone();
  auto* q = dynamic_cast<ShadowPlane*>(copy.get());
  ASSERT_NE(q, nullptr);
  // The world started with one material and one image, so index 1 is the copy in both lists.
  ASSERT_EQ(world.materialCount(), 2);
  ASSERT_EQ(world.imageCount(), 2);
  EXPECT_EQ(q->material(0), world.material(1));
  auto* copiedMap = static_cast<ShadowImage*>(world.image(1));
  EXPECT_EQ(q->material(0)->colorMap(), copiedMap);
  EXPECT_EQ(copiedMap->shadowPlane(), q);
  // Cloning must not steal the original's shadow map: each map points to its own plane.
  EXPECT_EQ(map->shadowPlane(), p);
}

// --- Subdivision surfaces ---------------------------------------------------------

SurfaceSpec tetrahedron() {
  SurfaceSpec s;
  s.positions = f4({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}});
  s.faces = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
  return s;
}

TEST_F(GeometryTest, SurfaceLevelsFollowTheFileAndTheDetailLevel) {
  TestTable table;
  SurfaceSpec s = tetrahedron();
  s.display = 3;
  s.built = 1;
  auto node = readAs<SubdivisionSurface>(surfacePayload(s), table);
  EXPECT_EQ(node->builtLevel(), 1);
  EXPECT_EQ(node->detailLevel(), 1);  // lowered to the built level
  // One refinement adds a vertex on each of the 6 edges to the 4 corners and splits each face in
  // four: 10 vertices and 4 * 4 = 16 triangles. The next step gives 16 * 4 = 64.
  EXPECT_EQ(node->view().positions.size(), 10u);
  EXPECT_EQ(node->view().triangles.size(), 16u);
  node->setDetailLevel(2);
  // Asking for a level that is not there yet builds it on the spot.
  EXPECT_EQ(node->builtLevel(), 2);
  EXPECT_EQ(node->view().triangles.size(), 64u);
  node->setDetailLevel(-1);
  EXPECT_EQ(node->detailLevel(), 0);
  // Lowering the shown level, here from -1 raised to 0, keeps the finer levels built.
  EXPECT_EQ(node->builtLevel(), 2);
  node->setDetail(1.6f);
  // 1.6 is rounded to the nearest level, and the detail then reads back as that whole level.
  EXPECT_EQ(node->detailLevel(), 2);
  EXPECT_EQ(node->detail(), 2.0f);
  // The count refers to the base vertices, not to those of the refined level on view.
  EXPECT_EQ(node->vertexCount(), 4);
  EXPECT_EQ(node->facetListCount(), 1);

  // An edge with three faces: never refined.
  SurfaceSpec fin = tetrahedron();
  fin.positions.push_back({0, 0, 3, 0});
  // Edge 0-1 already belongs to the faces {0, 1, 2} and {0, 3, 1}; this is its third.
  fin.faces.push_back({0, 1, 4});
  auto bad = readAs<SubdivisionSurface>(surfacePayload(fin), table);
  bad->setDetailLevel(3);
  EXPECT_EQ(bad->detailLevel(), 0);
  EXPECT_EQ(bad->builtLevel(), 0);
}

TEST_F(GeometryTest, MovingBaseVerticesRebuildsEveryBuiltLevel) {
  TestTable table;
  SurfaceSpec s = tetrahedron();
  s.display = 2;
  s.built = 2;
  auto node = readAs<SubdivisionSurface>(surfacePayload(s), table);
  const Vec3 moved{2, 2, 2};
  ASSERT_TRUE(node->setVertexPosition(0, moved));
  // The base has four vertices, 0 to 3, so 4 is the first index to be refused.
  EXPECT_FALSE(node->setVertexPosition(4, moved));
  EXPECT_FALSE(node->setVertexPosition(-1, moved));
  // The setter alone touches the base; this call rebuilds the levels above it, once for any number
  // of edits.
  node->updateVertexPositions();

  // The reference is a second surface read with the vertex already moved. Rebuilding in place has
  // to reach the same positions as building from scratch.
  SurfaceSpec expected = tetrahedron();
  expected.positions[0] = {2, 2, 2, 0};
  expected.display = 2;
  expected.built = 2;
  auto fresh = readAs<SubdivisionSurface>(surfacePayload(expected), table);
  // Starts at 1, the first level that is computed from the base.
  for (int level = 1; level <= 2; ++level) {
    const auto& a = node->surface().level(level)->positions;
    const auto& b = fresh->surface().level(level)->positions;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) expectNear(a[i], b[i]);
  }
  Vec3 p;
  ASSERT_TRUE(node->vertexPosition(0, p));
  EXPECT_EQ(p, moved);
  // The written payload carries the moved base.
  auto reread = readAs<SubdivisionSurface>(writeOf(*node, table), table);
  ASSERT_TRUE(reread->vertexPosition(0, p));
  // The positions have passed through the payload's encoding, so a wider tolerance is allowed than
  // for values read straight from the node.
  expectNear(p, moved, 1e-3f);
}

TEST_F(GeometryTest, VertexChannelsWriteThroughTheBaseVertexInterface) {
  TestTable table;
  SurfaceSpec s = tetrahedron();
  s.display = 1;
  s.built = 1;
  const int32_t surface = table.add(readAs<SubdivisionSurface>(surfacePayload(s), table));
  auto* node = static_cast<SubdivisionSurface*>(table.object(surface));
  // One target, one key at time 0 that holds the position (0, 0, 5), and the list of vertices it
  // goes to, here just vertex 3.
  PayloadWriter out;
  out.writeInt32(1);
  out.writeRef(surface);
  out.writeFloatArray(std::vector<float>{0.0f});
  out.writeInt32(1);
  out.writeVec3Array(f4({{0, 0, 5}}));
  out.writeIntArray(std::vector<int32_t>{3});
  scene::VertexChannel channel(ObjectKind::vertexChannel33);
  PayloadReader in(out.bytes());
  ASSERT_TRUE(channel.readPayload(in, table));
  ASSERT_EQ(channel.targetCount(), 1);
  // Taken as a copy, because the view's data changes when the channel is applied.
  const Vec3 before = node->view().positions[3];
  channel.apply(0.0f);
  Vec3 p;
  ASSERT_TRUE(node->vertexPosition(3, p));
  // The key is an absolute position: it replaces the vertex (-1, -1, 1) and is not added to it.
  EXPECT_EQ(p, (Vec3{0, 0, 5}));
  EXPECT_NE(node->view().positions[3], before);  // level 1 followed

  // The generated shapes offer no vertices to write.
  SpherePrimitive sphere;
  EXPECT_EQ(static_cast<scene::BaseVertexTarget&>(sphere).baseVertexCount(), 0);
  EXPECT_FALSE(sphere.setVertexPosition(0, {}));
  // Reading a generated vertex still works, although the shape reports no base vertices and
  // refuses writes.
  EXPECT_TRUE(sphere.vertexPosition(0, p));
}

TEST_F(GeometryTest, VertexAnimationChannelsCarryVerticesWithTheirControlPoints) {
  TestTable table;
  const int32_t mesh = table.add(readAs<TriangleMesh>(
      meshPayload(
          {f4({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}), {}, {}, {}, false, {{0, {{0, 1, 2}}}}, 0}),
      table));
  auto* m = static_cast<TriangleMesh*>(table.object(mesh));
  VertexAnimationChannel channel;
  ASSERT_TRUE(channel.addTarget(m));
  // Two control points at rest (0, 0, 0) and (1, 0, 0); keys move them by
  // offsets. Vertex 0 follows point 0; vertex 2 is half of each point; vertex 3
  // mirrors vertex 2; vertex 1 is not named and stays.
  PayloadWriter out;
  out.writeInt32(1);
  out.writeRef(mesh);
  out.writeFloatArray(std::vector<float>{0.0f, 1.0f});
  // One array of offsets follows for each of the two keys, with one entry per control point. The
  // first key leaves both points at rest; the second moves point 0 by (0, 0, 2) and point 1 by (0,
  // 4, 0).
  out.writeInt32(2);
  out.writeVec3Array(f4({{0, 0, 0}, {0, 0, 0}}));
  out.writeVec3Array(f4({{0, 0, 2}, {0, 4, 0}}));
  out.writeVec3Array(f4({{0, 0, 0}, {1, 0, 0}}));
  out.writeInt32(3);
  // The next three arrays are read side by side as vertex, control point and weight: (0, 0, 1.0),
  // (2, 0, 0.5) and (2, 1, 0.5). A vertex tied to several points appears once for each, and its
  // weights add up to 1.
  out.writeIntArray(std::vector<int32_t>{0, 2, 2});
  out.writeIntArray(std::vector<int32_t>{0, 0, 1});
  out.writeFloatArray(std::vector<float>{1.0f, 0.5f, 0.5f});
  // Vertex 2 is the source and vertex 3 its follower, which gets the finished position and has no
  // weights of its own.
  out.writeIntArray(std::vector<int32_t>{2, 3});
  out.writeBool(true);
  VertexAnimationChannel read;
  PayloadReader in(out.bytes());
  ASSERT_TRUE(read.readPayload(in, table));
  EXPECT_TRUE(in.atEnd());
  // Halfway between the keys the offsets are halved, so point 0 stands at (0, 0, 1) and point 1 at
  // (1, 2, 0).
  read.apply(0.5f);
  Vec3 p;
  ASSERT_TRUE(m->vertexPosition(0, p));
  expectNear(p, {0, 0, 1});
  ASSERT_TRUE(m->vertexPosition(1, p));
  expectNear(p, {1, 0, 0});
  ASSERT_TRUE(m->vertexPosition(2, p));
  // Half of (0, 0, 1) plus half of (1, 2, 0).
  expectNear(p, {0.5f, 1, 0.5f});
  ASSERT_TRUE(m->vertexPosition(3, p));
  expectNear(p, {0.5f, 1, 0.5f});
  Vec3 element;
  ASSERT_TRUE(read.elementPosition(1.0f, 1, element));
  // Asks for the control point itself, at the last key: rest position (1, 0, 0) plus the offset
  // (0, 4, 0).
  expectNear(element, {1, 4, 0});
  // There are two control points, so index 2 is refused.
  EXPECT_FALSE(read.elementPosition(1.0f, 2, element));
  // Bound and normals followed.
  EXPECT_EQ(m->boundBox(), BoundBox::axisAligned({0, 0, 0}, {1, 1, 1}));
}

// --- Texture projections ----------------------------------------------------------

TEST_F(GeometryTest, ProjectionsComputeTheCoordinates) {
  // Face 0 covers a unit square centred on the z axis, and face 1 is a small triangle on the -x
  // side, where the cylinder's seam runs.
  const Vec3 pos[] = {{-0.5f, -0.5f, 0},     {0.5f, -0.5f, 0},     {0.5f, 0.5f, 0},
                      {-0.3f, -0.05f, 0.2f}, {-0.3f, 0.05f, 0.2f}, {-0.1f, 0.0f, 0.5f}};
  const std::array<uint32_t, 3> faces[] = {{0, 1, 2}, {3, 4, 5}};
  struct Case {
    ProjectionKind kind;
    TexCoord corner[3];  // of face 0
  };
  // Under the identity matrix the planar u is x + 0.5, so -0.5 gives 0 and 0.5 gives 1. The
  // cylinder measures the angle from the -x axis as a part of a full turn: the square's corners
  // lie at 1/8, 3/8 and 5/8.
  const Case cases[] = {
      {ProjectionKind::planar, {{0, 0}, {1, 0}, {1, 1}}},
      {ProjectionKind::face, {{0, 0}, {1, 0}, {1, 1}}},
      {ProjectionKind::box, {{0, 0}, {1, 0}, {1, 1}}},  // a +z face reads (x, y)
      {ProjectionKind::cylindrical, {{0.125f, 0.5f}, {0.375f, 0.5f}, {0.625f, 0.5f}}},
  };
  for (const Case& c : cases) {
    TextureProjection p;
    p.kind = static_cast<uint8_t>(c.kind);
    std::vector<TexCoord> out;
    p.project(pos, faces, out);
    // The output has one coordinate per face corner and not per vertex, three for each of the two
    // faces. A vertex can thus have different coordinates in different faces.
    ASSERT_EQ(out.size(), 6u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(out[static_cast<std::size_t>(k)].u, c.corner[k].u, 1e-5f) << int(c.kind) << " " << k;
      EXPECT_NEAR(out[static_cast<std::size_t>(k)].v, c.corner[k].v, 1e-5f) << int(c.kind) << " " << k;
    }
    if (c.kind == ProjectionKind::cylindrical) {
      // Face 1 straddles the seam at u = 0 | 1: its corners stay together.
      const float span = std::max({out[3].u, out[4].u, out[5].u}) - std::min({out[3].u, out[4].u, out[5].u});
      // Taken one by one, the corners would get about 0.026, 0.974 and 1, and the texture would
      // run backwards across nearly its whole width within this one face.
      EXPECT_LT(span, 0.5f);
    }
  }
  // Flips and tiles; an inactive projection does nothing.
  TextureProjection flipped;
  flipped.kind = static_cast<uint8_t>(ProjectionKind::planar);
  flipped.flip = {true, false, false};
  flipped.tile = {1.0f, 2.0f, 1.0f};
  std::vector<TexCoord> out;
  flipped.project(pos, faces, out);
  // Corner 0 had u = 0, which the flip turns into 1; corner 2 had v = 1, which the tile factor
  // doubles.
  EXPECT_NEAR(out[0].u, 1.0f, 1e-6f);
  EXPECT_NEAR(out[2].v, 2.0f, 1e-6f);
  // A default projection is inactive, and the list it is handed must stay as it was, so a caller
  // can keep using its own coordinates.
  TextureProjection none;
  std::vector<TexCoord> untouched;
  none.project(pos, faces, untouched);
  EXPECT_TRUE(untouched.empty());
}

TEST_F(GeometryTest, AProjectedMeshUsesTheProjectionInsteadOfItsFileCoordinates) {
  TestTable table;
  // A planar projection whose matrix scales by 1/2: u = x / 2 + 1/2. The file's
  // coordinates are all (9, 9) and must not show.
  PayloadWriter out;
  out.writeFloat32(1.0f);
  out.writeVec3Array(f4({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  out.writeVec3Array({});
  out.writeVec3Array(f4({{9, 9, 0}, {9, 9, 0}, {9, 9, 0}}));
  out.writeIntArray(std::vector<int32_t>{});
  out.writeBool(false);
  // One facet list without a material and with a single face. Its six indices are three for the
  // positions and three for the coordinates, since the normal array is empty.
  out.writeInt32(1);
  out.writeRef(0);
  out.writeInt32(1);
  for (uint32_t v : {0u, 1u, 2u, 0u, 1u, 2u}) out.writeVarint(v);
  out.writeUint8(1);
  const float m[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
  for (float f : m) out.writeFloat32(f);
  for (int i = 0; i < 3; ++i) out.writeBool(false);
  for (int i = 0; i < 3; ++i) out.writeFloat32(1.0f);
  const std::vector<uint8_t> bytes = out.take();
  auto mesh = readAs<TriangleMesh>(bytes, table);
  scene::HitRecord hit;
  mesh->rayTest({0.5f, 0.25f, 1}, {0.5f, 0.25f, -1}, hit);
  ASSERT_EQ(hit.node, mesh.get());
  // x = 0.5 gives 0.25 + 0.5 = 0.75, and y = 0.25 gives 0.125 + 0.5 = 0.625.
  EXPECT_NEAR(hit.u, 0.75f, 1e-5f);
  EXPECT_NEAR(hit.v, 0.625f, 1e-5f);
  // The projected coordinates are for display; the file's own (9, 9) entries have to be written
  // back untouched.
  EXPECT_EQ(writeOf(*mesh, table), bytes);
}

// --- Copies ----------------------------------------------------------------------

TEST_F(GeometryTest, ClonesCopyTheShape) {
  scene::World world;
  TestTable table;
  SurfaceSpec s = tetrahedron();
  s.display = 1;
  s.built = 1;
  auto surface = scene::objectFactory().create(ObjectKind::subdivisionSurface, W("s"), &world);
  const std::vector<uint8_t> bytes = surfacePayload(s);
  PayloadReader in(bytes);
  ASSERT_TRUE(surface->readPayload(in, table));
  // Raised above the level in the payload before cloning, so the copy must take over the node's
  // present state and not the state it was read with.
  static_cast<SubdivisionSurface*>(surface.get())->setDetailLevel(2);
  auto copy = surface->clone();
  auto* c = dynamic_cast<SubdivisionSurface*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->detailLevel(), 2);
  EXPECT_EQ(c->view().triangles.size(), 64u);
  EXPECT_EQ(c->visibility(), 0.5f);
  // Compares the written bytes, which covers the fields that have no check of their own here.
  EXPECT_EQ(writeOf(*c, table), writeOf(*surface, table));

  auto sphere = scene::objectFactory().create(ObjectKind::spherePrimitive, W("b"), &world);
  // The two counts differ, so a copy that swapped them would be noticed.
  static_cast<SpherePrimitive*>(sphere.get())->setCounts(5, 7);
  auto sc = sphere->clone();
  EXPECT_EQ(static_cast<SpherePrimitive*>(sc.get())->segments(), 5);
  EXPECT_EQ(static_cast<SpherePrimitive*>(sc.get())->rings(), 7);
}

}  // namespace
}  // namespace kwm::geometry
