// The subdivision surface node against OpenSubdiv's Loop scheme: on smooth
// closed meshes without creases or hidden edges, every refined position of
// levels 1 and 2 must have a counterpart in OpenSubdiv's uniform refinement
// within 1e-5. The vertex numberings of the two differ, so each of our
// vertices is matched with the nearest reference vertex; the counts must be
// equal and no reference vertex may be taken twice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_map>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "geometry/subdivision_surface.h"
#include "test_meshes.h"

namespace kwm::geometry {
namespace {

struct NoRefs final : scene::ObjectRefs {
  scene::WorldObject* object(int32_t) override { return nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }
};

// The tag-3 payload of the mesh, built to `level`, as a world file holds it.
std::vector<uint8_t> surfacePayload(const testmesh::Mesh& m, int32_t level) {
  PayloadWriter out;
  out.writeFloat32(1.0f);
  std::vector<Float4> pos;
  for (const Vec3& p : m.positions) pos.push_back({p.x, p.y, p.z, 0});
  out.writeVec3Array(pos);
  out.writeVec3Array({});
  out.writeInt32(1);
  out.writeRef(0);
  out.writeInt32(static_cast<int32_t>(m.faces.size()));
  for (const auto& f : m.faces)
    for (uint32_t v : f) out.writeVarint(v);
  out.writeInt32(level);
  out.writeInt32(level);
  out.writeInt32(0);
  out.writeInt32(0);
  out.writeInt32(0);
  out.writeUint8(0);
  return out.take();
}

// Grid cells of a fixed size hold the reference vertices, so a lookup looks
// at the 27 cells around a point instead of at every vertex.
class Grid {
 public:
  Grid(const std::vector<testmesh::OsdPoint>& points, double cell) : points_(points), cell_(cell) {
    for (std::size_t i = 0; i < points.size(); ++i) cells_[keyOf(points[i].p)].push_back(i);
  }
  // The nearest point and its distance.
  std::pair<std::size_t, double> nearest(const double q[3]) const {
    std::size_t best = points_.size();
    double bestD = 1e300;
    const long cx = cellOf(q[0]), cy = cellOf(q[1]), cz = cellOf(q[2]);
    for (long dx = -1; dx <= 1; ++dx)
      for (long dy = -1; dy <= 1; ++dy)
        for (long dz = -1; dz <= 1; ++dz) {
          auto it = cells_.find(key(cx + dx, cy + dy, cz + dz));
          if (it == cells_.end()) continue;
          for (std::size_t i : it->second) {
            double d = 0;
            for (int c = 0; c < 3; ++c) d += (points_[i].p[c] - q[c]) * (points_[i].p[c] - q[c]);
            if (d < bestD) {
              bestD = d;
              best = i;
            }
          }
        }
    return {best, std::sqrt(bestD)};
  }

 private:
  long cellOf(double x) const { return static_cast<long>(std::floor(x / cell_)); }
  static std::string key(long x, long y, long z) {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
  }
  std::string keyOf(const double p[3]) const { return key(cellOf(p[0]), cellOf(p[1]), cellOf(p[2])); }

  const std::vector<testmesh::OsdPoint>& points_;
  double cell_;
  std::unordered_map<std::string, std::vector<std::size_t>> cells_;
};

struct Case {
  const char* name;
  testmesh::Mesh mesh;
};

TEST(LoopReferenceTest, RefinedPositionsMatchOpenSubdivAtLevelsOneAndTwo) {
  const Case cases[] = {{"icosphere", testmesh::icosphere(1)}, {"wobbly cube", testmesh::wobblyCube(3)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubdivisionSurface node;
    NoRefs refs;
    const std::vector<uint8_t> bytes = surfacePayload(c.mesh, 2);
    PayloadReader in(bytes);
    ASSERT_TRUE(node.readPayload(in, refs));
    ASSERT_EQ(node.builtLevel(), 2);

    // The payload quantises positions; the reference starts from the same
    // base positions the node holds.
    testmesh::Mesh base = c.mesh;
    base.positions = node.surface().baseMesh().positions;
    auto refiner = testmesh::osdRefiner(base);
    refiner->RefineUniform(OpenSubdiv::Far::TopologyRefiner::UniformOptions(2));
    const auto reference = testmesh::osdLevels(*refiner, base, 2);

    for (int level = 1; level <= 2; ++level) {
      SCOPED_TRACE(level);
      const subdiv::Level* ours = node.surface().level(level);
      ASSERT_NE(ours, nullptr);
      const auto& ref = reference[static_cast<std::size_t>(level)];
      ASSERT_EQ(ours->positions.size(), ref.size());
      Grid grid(ref, 0.05);
      std::vector<bool> taken(ref.size(), false);
      double worst = 0;
      for (const Vec3& p : ours->positions) {
        const double q[3] = {p.x, p.y, p.z};
        const auto [i, d] = grid.nearest(q);
        ASSERT_LT(i, ref.size());
        EXPECT_FALSE(taken[i]);
        taken[i] = true;
        worst = std::max(worst, d);
      }
      EXPECT_LT(worst, 1e-5);
    }
  }
}

}  // namespace
}  // namespace kwm::geometry
