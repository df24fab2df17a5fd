// The geometry pipeline: set-up constants, vertex transformation, clipping,
// opacity falloff, edge lines, the screen quad and the environment tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "core/bit_cast.h"
#include "raster/clip.h"
#include "raster/env_map.h"
#include "raster/geometry_pipeline.h"
#include "raster/raster_state.h"
#include "test_support.h"

namespace kwm::raster::test {
namespace {

constexpr float kS = 268435456.0f;  // 2^28

ViewportSetup viewport(int w, int h, float front = 1.0f, float back = 101.0f) {
  ViewportSetup v;
  v.width = w;
  v.height = h;
  v.camera.front = front;
  v.camera.back = back;
  return v;
}

// One unlit group of the given camera-space triangles, white.
struct Group {
  std::vector<Vec3> positions;
  std::vector<uint32_t> indices;
  MeshGroupInput input() const {
    MeshGroupInput g;
    g.positions = positions;
    g.indices = indices;
    g.material.diffuse = {1.0f, 1.0f, 1.0f};
    return g;
  }
};
Group triangle(Vec3 a, Vec3 b, Vec3 c) { return {{a, b, c}, {0, 1, 2}}; }

TEST(Pipeline, ViewportConstants) {
  GeometryPipeline p;
  ViewportSetup v = viewport(320, 240);
  v.fog = {true, 5.0f, 25.0f, 0.0f, 1.0f, {}};
  p.setViewport(v);
  const PipelineConstants& k = p.constants();
  EXPECT_EQ(k.screenScale, 16.0f);
  EXPECT_EQ(k.depthScale, kS);
  EXPECT_EQ(k.scaledWidth, 5120.0f);
  EXPECT_EQ(k.scaledHeight, 3840.0f);
  EXPECT_EQ(k.centerX, 2560.0f);
  EXPECT_EQ(k.centerY, 1920.0f);
  EXPECT_FLOAT_EQ(k.depthFactor, 101.0f * kS / 100.0f);
  EXPECT_EQ(k.front, 1.0f);
  EXPECT_FLOAT_EQ(k.depthEpsilon, kS * 0.000030518044f);
  EXPECT_EQ(kwm::bitCast<uint32_t>(k.rhwEpsilon), 0x38000080u);
  EXPECT_FLOAT_EQ(k.rhwEpsilon, 3.0518044e-05f);
  EXPECT_FLOAT_EQ(k.fogScale, 1.0f / 20.0f);

  // Antialiased: 32; a device: depth scale 1; a negative front counts as 0 in
  // the depth factor.
  v.screenScale = 32.0f;
  v.depthScale = 1.0f;
  v.camera.front = -1.0f;
  v.camera.back = 9.0f;
  v.fog.active = false;
  p.setViewport(v);
  EXPECT_EQ(p.constants().scaledWidth, 10240.0f);
  EXPECT_FLOAT_EQ(p.constants().depthFactor, 1.0f);
  EXPECT_EQ(p.constants().fogScale, 0.0f);
}

TEST(Pipeline, VerticesBecomeScreenTriangles) {
  GeometryPipeline p;
  ViewportSetup v = viewport(100, 100);
  v.camera.projX = 2.0f;  // zoom 0.5
  v.camera.projY = 2.0f;
  p.setViewport(v);
  // On the axis at the front plane; half the view to the right at distance 4;
  // at the back plane.
  const Group g = triangle({0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -4.0f}, {0.0f, 1.0f, -101.0f});
  MeshGroupResult r;
  ASSERT_TRUE(p.addMeshGroup(g.input(), &r));
  ASSERT_EQ(r.facets.count, 1u);
  const ScreenTriangle t = p.triangle(r.facets.first);
  EXPECT_EQ(t.v[0].x, 800);
  EXPECT_EQ(t.v[0].y, 800);
  EXPECT_NEAR(t.v[0].depth, 0.0f, 1.0f);
  EXPECT_EQ(t.v[0].rhw, 1.0f);
  EXPECT_EQ(t.v[1].x, 800 + 400);  // x' = 2, w = 4: half way to the edge
  EXPECT_EQ(t.v[1].y, 800);
  EXPECT_FLOAT_EQ(t.v[1].rhw, 0.25f);
  EXPECT_NEAR(t.v[2].depth, kS, 64.0f);
  EXPECT_EQ(t.v[2].y, 800 - static_cast<int>(std::lround(2.0f / 101.0f * 800.0f)));
  EXPECT_EQ(t.v[0].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(t.v[0].specular, 0xFF000000u);
  EXPECT_DOUBLE_EQ(r.facets.nearest, 1.0);
  EXPECT_DOUBLE_EQ(r.facets.farthest, 101.0);
  // Depth mapping of the rasteriser's range agrees with the vertices'.
  EXPECT_NEAR(p.depthMapping().depthAt(4.0f), t.v[1].depth, 1.0f);

  // Antialiased, the words count 1/32 of a renderer pixel: the buffer's 1/16.
  v.screenScale = 32.0f;
  p.setViewport(v);
  p.clear();
  ASSERT_TRUE(p.addMeshGroup(g.input(), &r));
  EXPECT_EQ(p.triangle(0).v[1].x, 2 * (800 + 400));
}

TEST(Pipeline, BadIndicesDrawNothing) {
  GeometryPipeline p;
  p.setViewport(viewport(10, 10));
  Group g = triangle({0, 0, -2}, {1, 0, -2}, {0, 1, -2});
  g.indices = {0, 1, 3};
  MeshGroupResult r;
  EXPECT_FALSE(p.addMeshGroup(g.input(), &r));
  EXPECT_TRUE(p.triangles().empty());
}

TEST(Pipeline, BackFacesAreCulledOnlyWhenAsked) {
  GeometryPipeline p;
  p.setViewport(viewport(10, 10));
  const Group front = triangle({0, 0, -2}, {1, 0, -2}, {0, 1, -2});  // counter-clockwise
  const Group back = triangle({0, 0, -2}, {0, 1, -2}, {1, 0, -2});
  MeshGroupResult r;
  MeshGroupInput in = back.input();
  in.cullBackFaces = true;
  EXPECT_FALSE(p.addMeshGroup(in, &r));
  in = front.input();
  in.cullBackFaces = true;
  EXPECT_TRUE(p.addMeshGroup(in, &r));
  EXPECT_TRUE(p.addMeshGroup(back.input(), &r));
}

// Clip-space triangles that poke through one plane each; camera front 1,
// back 101, projection factors 1.
struct PlaneCase {
  const char* name;
  uint32_t plane;
  Vec3 a, b, c;
};
const PlaneCase kPlaneCases[] = {
    {"near", kClipNear, {0, 0, -0.5f}, {0.5f, 0, -3}, {-0.5f, 0.5f, -3}},
    {"right", kClipRight, {4, 0, -3}, {0, 1, -3}, {0, -1, -3}},
    {"top", kClipTop, {0, 4, -3}, {-1, 0, -3}, {1, 0, -3}},
    {"left", kClipLeft, {-4, 0, -3}, {0, -1, -3}, {0, 1, -3}},
    {"bottom", kClipBottom, {0, -4, -3}, {1, 0, -3}, {-1, 0, -3}},
    {"far", kClipFar, {0, 0, -150}, {1, 0, -50}, {-1, 1, -50}},
};

TEST(Clipping, EachPlaneCutsWhatCrossesIt) {
  ClipVolume volume;
  volume.front = 1.0f;
  volume.far = 101.0f;
  for (const PlaneCase& c : kPlaneCases) {
    ClipVertex in[3];
    const Vec3 pts[3] = {c.a, c.b, c.c};
    for (int i = 0; i < 3; ++i) {
      in[i].p = pts[i];
      // A linear function of position stays exact under interpolation.
      in[i].a[0] = pts[i].x + 2.0f * pts[i].y + 3.0f * pts[i].z;
    }
    const uint32_t codes = volume.outcode(c.a) | volume.outcode(c.b) | volume.outcode(c.c);
    EXPECT_EQ(codes, c.plane) << c.name;
    ClipVertex out[kMaxClipVertices];
    const int n = clipTriangle(volume, in, codes, out);
    EXPECT_EQ(n, 4) << c.name;  // one corner cut off
    for (int i = 0; i < n; ++i) {
      for (int plane = 0; plane < kClipPlaneCount; ++plane) {
        EXPECT_LE(volume.planeValue(plane, out[i].p), 1e-4f) << c.name << " plane " << plane;
      }
      const Vec3 q = out[i].p;
      EXPECT_NEAR(out[i].a[0], q.x + 2.0f * q.y + 3.0f * q.z, 1e-3f) << c.name;
    }
  }
}

TEST(Clipping, ThroughThePipelineEveryVertexLandsOnTheScreen) {
  GeometryPipeline p;
  p.setViewport(viewport(40, 30));
  for (const PlaneCase& c : kPlaneCases) {
    p.clear();
    MeshGroupResult r;
    ASSERT_TRUE(p.addMeshGroup(triangle(c.a, c.b, c.c).input(), &r)) << c.name;
    EXPECT_EQ(r.facets.count, 2u) << c.name;  // the quadrilateral, split in two
    for (const ScreenTriangle& t : p.screenTriangles()) {
      for (const ScreenVertex& v : t.v) {
        EXPECT_GE(v.x, 0) << c.name;
        EXPECT_LE(v.x, 40 * 16) << c.name;
        EXPECT_GE(v.y, 0) << c.name;
        EXPECT_LE(v.y, 30 * 16) << c.name;
        EXPECT_GE(v.depth, -1.0f) << c.name;
        EXPECT_LE(v.depth, kS + 64.0f) << c.name;
      }
    }
  }
}

TEST(Clipping, RejectsWhatLiesOutsideOnePlaneAndStaysWithinNineVertices) {
  GeometryPipeline p;
  p.setViewport(viewport(40, 30));
  MeshGroupResult r;
  // Entirely right of the view, though it spans all depths.
  EXPECT_FALSE(p.addMeshGroup(triangle({5, 0, -0.5f}, {300, 1, -200}, {6, -1, -2}).input(), &r));

  ClipVolume volume;
  volume.front = 1.0f;
  volume.far = 101.0f;
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> d(-150.0f, 150.0f);
  std::uniform_real_distribution<float> z(-160.0f, 10.0f);
  int most = 0;
  for (int i = 0; i < 20000; ++i) {
    ClipVertex in[3];
    for (ClipVertex& v : in) v.p = {d(rng), d(rng), z(rng)};
    const uint32_t codes = volume.outcode(in[0].p) | volume.outcode(in[1].p) | volume.outcode(in[2].p);
    ClipVertex out[kMaxClipVertices];
    const int n = clipTriangle(volume, in, codes, out);
    ASSERT_LE(n, kMaxClipVertices);
    most = std::max(most, n);
    for (int k = 0; k < n; ++k) {
      for (int plane = 0; plane < kClipPlaneCount; ++plane) {
        ASSERT_LE(volume.planeValue(plane, out[k].p), 1e-2f);
      }
    }
  }
  EXPECT_GE(most, 7);
}

TEST(Clipping, TheBackgroundTreeHasFivePlanes) {
  GeometryPipeline p;
  p.setViewport(viewport(40, 30));
  p.setBackground(true);
  const ClipVolume& v = p.clipVolume();
  EXPECT_EQ(v.outcode({0, 0, -1000}), 0u);            // beyond the far plane: kept
  EXPECT_EQ(v.outcode({0, 0, -0.5f}), 0u);            // nearer than the front: kept
  EXPECT_EQ(v.outcode({0, 0, -0.0005f}), kClipNear);  // the near plane is at 0.001
  MeshGroupResult r;
  ASSERT_TRUE(p.addMeshGroup(triangle({0, 0, -500}, {1, 0, -500}, {0, 0.2f, -0.5f}).input(), &r));
  EXPECT_EQ(r.facets.count, 1u);
  p.setBackground(false);
  EXPECT_EQ(p.clipVolume().outcode({0, 0, -1000}), kClipFar);
}

// A fan around a vertex that faces the eye, whose ring vertices have normals
// perpendicular to the view axis: the outline and the centre of a sphere.
struct Fan {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<uint32_t> indices;
};
Fan sphereFan() {
  Fan f;
  f.positions.push_back({0.0f, 0.0f, -5.0f});
  f.normals.push_back({0.0f, 0.0f, 1.0f});
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i) * std::numbers::pi_v<float> / 6.0f;
    f.positions.push_back({std::cos(a), std::sin(a), -5.0f});
    f.normals.push_back({std::cos(a), std::sin(a), 0.0f});
    f.indices.insert(f.indices.end(),
                     {0, static_cast<uint32_t>(1 + i), static_cast<uint32_t>(1 + (i + 1) % 12)});
  }
  return f;
}

TEST(Pipeline, OpacityFalloffFadesOutlineOrCentre) {
  const Fan fan = sphereFan();
  const struct {
    float falloff;
    uint32_t centre;
    uint32_t outline;
  } cases[] = {
      {0.0f, 204, 204},  // opacity 0.8 everywhere
      {1.0f, 204, 0},    // edge-on faces vanish
      {-1.0f, 0, 204},   // head-on faces vanish
      {0.5f, 204, 102},
  };
  for (const auto& c : cases) {
    GeometryPipeline p;
    p.setViewport(viewport(64, 64));
    MeshGroupInput g;
    g.positions = fan.positions;
    g.normals = fan.normals;
    g.indices = fan.indices;
    g.material.selfIllumination = 1.0f;
    g.material.diffuse = {1.0f, 1.0f, 1.0f};
    g.opacity = 0.8f;
    g.opacityFalloff = c.falloff;
    MeshGroupResult r;
    ASSERT_TRUE(p.addMeshGroup(g, &r));
    for (const ScreenTriangle& t : p.screenTriangles()) {
      EXPECT_EQ(t.v[0].diffuse >> 24, c.centre) << c.falloff;
      EXPECT_EQ(t.v[1].diffuse >> 24, c.outline) << c.falloff;
      EXPECT_EQ(t.v[0].diffuse & 0xFFFFFF, 0xFFFFFFu);
    }
  }
}

// Lit groups are prepared four vertices at a time; with the fast path off
// they go vertex by vertex, and every word of every triangle must agree:
// lights of each kind and several at once, cones, decay, highlights of every
// shader, opacity falloff, generated coordinates and clipped facets.
TEST(Pipeline, BatchedVerticesMatchOneByOne) {
  Fan fan = sphereFan();  // 13 vertices: three batches and one vertex
  // Normals turned towards the eye, so that highlights and the falloff vary.
  for (Vec3& n : fan.normals) n = {n.x, n.y, 0.6f};
  const auto point = [](Vec3 at, int32_t decay) {
    LightSource l;
    l.transform = Matrix4::translation(at);
    l.decay = decay;
    l.decayStart = 2.0f;
    l.color = {1.0f, 0.6f, 0.3f};
    return l;
  };
  LightSource parallel;
  parallel.parallel = true;
  parallel.transform = Matrix4::rotation({1.0f, 1.0f, 0.0f}, 0.7f);
  parallel.brightness = 0.7f;
  // A spot down the view axis at the fan: its ring lies between the cones
  // and, moved aside, partly outside the outer one.
  const auto spot = [&](Vec3 at, int32_t decay) {
    LightSource l = point(at, decay);
    l.beamWidth = 30.0f;
    l.innerBeamWidth = 10.0f;
    return l;
  };
  LightSource highlightOnly = point({1.0f, 2.0f, 0.0f}, 0);
  highlightOnly.diffuse = false;
  const auto environment = [] {
    TexCoordSource t;
    t.gen = TexGen::Environment;
    return t;
  };
  const auto projected = [] {
    TexCoordSource t;
    t.gen = TexGen::Projected;
    t.matrix = Matrix4::scale({2.0f, 0.5f, 1.0f});
    return t;
  };
  const struct {
    std::vector<LightSource> lights;
    Matrix4 modelView;
    bool clip;
    bool modulated;
    float shininessStrength;
    int32_t shader;
    bool separateSpecular;
    float falloff;
    TexCoordSource texture[2];
  } cases[] = {
      {{point({-3.0f, 2.0f, 1.0f}, 0)}, Matrix4(), false, false, 0.0f, 1, false, 0.0f, {}},
      {{point({2.0f, -1.0f, -2.0f}, 1), parallel},
       Matrix4::rotation({0.3f, 1.0f, 0.2f}, 0.4f),
       false,
       true,
       0.0f,
       1,
       false,
       0.0f,
       {}},
      {{point({0.5f, 0.5f, -3.0f}, 2), point({-1.0f, 0.0f, 0.0f}, 0)},
       Matrix4::translation({0.2f, 0.1f, 0.5f}),
       true,
       false,
       0.0f,
       1,
       false,
       0.0f,
       {}},
      // Across the right plane: clipped facets interpolate the clip vertices.
      {{parallel}, Matrix4::translation({4.5f, 0.0f, 0.0f}), true, true, 0.0f, 1, false, 0.0f, {}},
      {{point({1.0f, 1.0f, 0.0f}, 1)},
       Matrix4::scale({1.2f, 0.8f, 1.1f}),
       false,
       false,
       0.0f,
       1,
       false,
       0.0f,
       {}},
      {{point({-1.0f, 2.0f, 0.0f}, 2)},
       Matrix4::rotation({0.0f, 0.0f, 1.0f}, 0.3f) * Matrix4::translation({0.3f, -0.2f, 0.4f}),
       true,
       true,
       0.0f,
       1,
       false,
       0.0f,
       {}},
      // Two lights with highlights, as the reference scene has them.
      {{point({-3.0f, 3.0f, 1.0f}, 0), point({3.0f, 1.0f, 0.0f}, 0)},
       Matrix4(),
       false,
       false,
       1.0f,
       1,
       false,
       0.0f,
       {}},
      {{point({-3.0f, 3.0f, 1.0f}, 1), parallel},
       Matrix4::translation({4.5f, 0.0f, 0.0f}),
       true,
       false,
       0.7f,
       0,
       false,
       0.0f,
       {}},
      {{point({0.0f, 1.0f, 1.0f}, 2), highlightOnly}, Matrix4(), false, true, 0.5f, 3, true, 0.0f, {}},
      {{spot({0.0f, 0.0f, -1.0f}, 0)}, Matrix4(), false, false, 0.0f, 1, false, 0.0f, {}},
      {{spot({0.8f, 0.3f, -1.0f}, 1), spot({-0.5f, 0.0f, -2.0f}, 2)},
       Matrix4(),
       true,
       false,
       1.0f,
       1,
       true,
       0.0f,
       {}},
      {{point({-3.0f, 2.0f, 1.0f}, 0)}, Matrix4(), false, false, 0.0f, 1, false, 0.7f, {}},
      {{point({-3.0f, 2.0f, 1.0f}, 0), parallel},
       Matrix4::translation({4.5f, 0.0f, 0.0f}),
       true,
       false,
       0.0f,
       1,
       false,
       -0.5f,
       {}},
      {{parallel},
       Matrix4::rotation({0.3f, 1.0f, 0.2f}, 0.4f),
       false,
       true,
       0.0f,
       1,
       false,
       0.0f,
       {environment(), projected()}},
      {{point({-3.0f, 2.0f, 1.0f}, 0)},
       Matrix4::translation({4.5f, 0.0f, 0.0f}),
       true,
       true,
       1.0f,
       1,
       true,
       0.3f,
       {projected(), environment()}},
      // The rough-surface shader goes vertex by vertex either way.
      {{point({-3.0f, 2.0f, 1.0f}, 0)}, Matrix4(), false, false, 1.0f, 2, false, 0.0f, {}},
  };
  int index = 0;
  for (const auto& c : cases) {
    std::vector<ScreenTriangle> out[2];
    for (int pass = 0; pass < 2; ++pass) {
      GeometryPipeline p;
      p.setFastPath(pass == 0);
      ViewportSetup v = viewport(64, 64);
      v.fog = {true, 4.0f, 8.0f, 0.0f, 1.0f, {}};
      p.setViewport(v);
      p.setLights(c.lights);
      MeshGroupInput g;
      g.positions = fan.positions;
      g.normals = fan.normals;
      g.indices = fan.indices;
      g.modelView = c.modelView;
      g.material.diffuse = {0.9f, 0.5f, 0.7f};
      g.material.ambient = {0.2f, 0.3f, 0.4f};
      g.material.specular = {1.0f, 0.9f, 0.6f};
      g.material.selfIllumination = 0.1f;
      g.material.shininess = 0.4f;
      g.material.specularPower = 16.0f;
      g.material.shininessStrength = c.shininessStrength;
      g.material.shader = c.shader;
      g.ambient = {0.1f, 0.1f, 0.1f};
      g.lightMask = (1u << c.lights.size()) - 1;
      g.needsClipping = c.clip;
      g.modulated = c.modulated;
      g.separateSpecular = c.separateSpecular;
      g.opacity = 0.9f;
      g.opacityFalloff = c.falloff;
      g.texture[0] = c.texture[0];
      g.texture[1] = c.texture[1];
      MeshGroupResult r;
      ASSERT_TRUE(p.addMeshGroup(g, &r));
      out[pass] = p.screenTriangles();
    }
    ASSERT_EQ(out[0].size(), out[1].size()) << "case " << index;
    for (size_t t = 0; t < out[0].size(); ++t) {
      for (int k = 0; k < 3; ++k) {
        const ScreenVertex& a = out[0][t].v[k];
        const ScreenVertex& b = out[1][t].v[k];
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
            << "case " << index << ", triangle " << t << ", vertex " << k << ": diffuse " << std::hex
            << a.diffuse << " / " << b.diffuse << ", specular " << a.specular << " / " << b.specular
            << std::dec << ", u " << a.u0 << " / " << b.u0 << ", v " << a.v1 << " / " << b.v1;
      }
    }
    ++index;
  }
}

TEST(Pipeline, LitColoursCarryTheSums) {
  GeometryPipeline p;
  p.setViewport(viewport(64, 64));
  LightSource light;
  light.parallel = true;  // shines along -z, straight at the facet
  p.setLights(std::span(&light, 1));
  const Group tri3 = triangle({0, 0, -5}, {1, 0, -5}, {0, 1, -5});
  const std::vector<Vec3> normals(3, Vec3{0, 0, 1});
  MeshGroupInput g = tri3.input();
  g.normals = normals;
  g.material.diffuse = {0.5f, 0.25f, 1.0f};
  g.material.specular = {1.0f, 1.0f, 1.0f};
  g.material.shininessStrength = 0.5f;
  g.lightMask = 1;
  MeshGroupResult r;
  ASSERT_TRUE(p.addMeshGroup(g, &r));
  // Diffuse (0.5, 0.25, 1) plus a full highlight of 0.5 on each channel.
  EXPECT_EQ(p.triangle(0).v[0].diffuse, 0xFFFFBFFFu);  // 0.75 x 255 = 191.25
  // Kept apart, and textured: the diffuse scale is 128.
  p.clear();
  g.separateSpecular = true;
  g.modulated = true;
  ASSERT_TRUE(p.addMeshGroup(g, &r));
  EXPECT_EQ(p.triangle(0).v[0].diffuse, 0xFF402080u);
  EXPECT_EQ(p.triangle(0).v[0].specular, 0xFF808080u);
  // Fog by distance: half way through the fog at 5 units.
  ViewportSetup v = viewport(64, 64);
  v.fog = {true, 0.0f, 10.0f, 0.0f, 1.0f, {}};
  p.setViewport(v);
  p.clear();
  ASSERT_TRUE(p.addMeshGroup(g, &r));
  EXPECT_EQ(p.triangle(0).v[0].fogFactor(), 128u);
}

TEST(EdgeLines, CornersLieHalfTheThicknessPlusAQuarterEitherSide) {
  // t = 16 (thickness 1 at screen scale 16) between ends 160 units apart:
  // F = 16.5 / 160 / 2, so the corners are 8.25 units off the segment.
  const EdgeQuad q = edgeQuadCorners(100.0f, 200.0f, 260.0f, 200.0f, 16);
  const float expected[4][2] = {{100, 191.75f}, {100, 208.25f}, {260, 208.25f}, {260, 191.75f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.x[i], expected[i][0]) << i;
    EXPECT_FLOAT_EQ(q.y[i], expected[i][1]) << i;
  }
  // The same along a diagonal: perpendicular, 8.25 from the segment.
  const EdgeQuad d = edgeQuadCorners(0.0f, 0.0f, 96.0f, 128.0f, 16);
  EXPECT_NEAR(std::hypot(d.x[0], d.y[0]), 8.25f, 1e-4f);
  EXPECT_NEAR(d.x[0] * 96.0f + d.y[0] * 128.0f, 0.0f, 1e-3f);

  GeometryPipeline p;
  ViewportSetup v = viewport(40, 30);
  v.fog.color = {0.0f, 0.0f, 1.0f};
  p.setViewport(v);
  ScreenVertex a = at(0, 0, 0x80FFFFFF, 5000.0f, 0.5f);
  a.x = 100;
  a.y = 200;
  ScreenVertex b = a;
  b.x = 260;
  b.diffuse = 0xFF000000;
  b.specular = 0x80000000;  // half fogged
  TriangleRun run;
  ASSERT_TRUE(p.addEdgeLine(a, b, {1.0f, 0.0f, 0.0f}, 1, 0.0f, &run));
  ASSERT_EQ(run.count, 2u);
  const ScreenTriangle t0 = p.triangle(0);
  const ScreenTriangle t1 = p.triangle(1);
  // (c0, c1, c2) and (c2, c3, c0), each corner rounded to the nearest unit.
  EXPECT_EQ(t0.v[0].x, 100);
  EXPECT_EQ(t0.v[0].y, 192);
  EXPECT_EQ(t0.v[1].y, 208);
  EXPECT_EQ(t0.v[2].x, 260);
  EXPECT_EQ(t0.v[2].y, 208);
  EXPECT_EQ(t1.v[1].x, 260);
  EXPECT_EQ(t1.v[1].y, 192);
  EXPECT_EQ(t1.v[2].y, 192);
  // Pulled in front of the facets it borders.
  EXPECT_FLOAT_EQ(t0.v[0].depth, 5000.0f - p.constants().depthEpsilon);
  EXPECT_FLOAT_EQ(t0.v[0].rhw, 0.5f + p.constants().rhwEpsilon);
  EXPECT_EQ(t0.v[0].specular, 0xFF000000u);
  // Colours: the edge colour with each end's alpha; the fogged end mixed.
  EXPECT_EQ(t0.v[0].diffuse, 0x80FF0000u);
  EXPECT_EQ(t0.v[2].diffuse, 0xFF80007Fu);
}

TEST(EdgeLines, ClippedToTheInsetScreen) {
  GeometryPipeline p;
  p.setViewport(viewport(40, 30));  // 640 x 480 units
  ScreenVertex a = at(0, 0);
  ScreenVertex b = at(0, 0);
  a.x = -320;
  a.y = 240;
  a.depth = 0.0f;
  b.x = 320;
  b.y = 240;
  b.depth = 1000.0f;
  TriangleRun run;
  ASSERT_TRUE(p.addEdgeLine(a, b, {1, 1, 1}, 1, 16.0f, &run));
  const ScreenTriangle t = p.triangle(0);
  EXPECT_EQ(t.v[0].x, 16);  // moved to the left side, inset by the margin
  // Depth interpolated with it: 336 / 640 of the way.
  EXPECT_NEAR(t.v[0].depth, 1000.0f * 336.0f / 640.0f - p.constants().depthEpsilon, 0.01f);
  // Both ends beyond one side: nothing.
  b.x = -10;
  EXPECT_FALSE(p.addEdgeLine(a, b, {1, 1, 1}, 1, 0.0f, &run));
  EXPECT_FALSE(p.addEdgeLine(b, b, {1, 1, 1}, 1, 0.0f, &run));
}

TEST(EdgeLines, MeshBoundaryIsDrawnInFrontOfItsFacets) {
  GeometryPipeline p;
  p.setViewport(viewport(48, 48));
  // A square facing the eye at distance 4: its sides fall on pixel
  // boundaries 18 and 30 (768 units across, centre 384, 96 units per unit).
  const std::vector<Vec3> pos = {{-1, -1, -4}, {1, -1, -4}, {1, 1, -4}, {-1, 1, -4}};
  const std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
  MeshGroupInput g;
  g.positions = pos;
  g.indices = idx;
  g.material.diffuse = {0.0f, 1.0f, 0.0f};
  g.edges.boundary = {{1.0f, 0.0f, 0.0f}, 1};
  g.edges.sharp = {{0.0f, 0.0f, 1.0f}, 1};
  MeshGroupResult r;
  ASSERT_TRUE(p.addMeshGroup(g, &r));
  EXPECT_EQ(r.facets.count, 2u);
  EXPECT_EQ(r.edges.count, 8u);  // four boundary edges; the flat diagonal is not sharp

  Frame frame(48, 48, 0xFF000000u);
  frame.state.setDepthRange(p.depthMapping(), 3.8f, 4.2f);
  for (uint32_t i = 0; i < r.facets.count; ++i) frame.state.drawTriangle(p.triangle(r.facets.first + i));
  for (uint32_t i = 0; i < r.edges.count; ++i) frame.state.drawTriangle(p.triangle(r.edges.first + i));
  // The corners round 8.25 units to 8, so each line is one pixel wide and
  // covers the centres in [side - 8, side + 8): columns 17 and 29, rows 17
  // and 29. Column 29 and row 29 lie over facet pixels drawn first.
  for (int i = 19; i < 29; ++i) {
    for (int side : {17, 29}) {
      EXPECT_EQ(frame(side, i), 0xFFFF0000u) << side << "," << i;
      EXPECT_EQ(frame(i, side), 0xFFFF0000u) << i << "," << side;
    }
    EXPECT_EQ(frame(18, i), 0xFF00FF00u) << i;
    EXPECT_EQ(frame(28, i), 0xFF00FF00u) << i;
    EXPECT_EQ(frame(30, i), 0xFF000000u) << i;
  }
}

TEST(Pipeline, ScreenQuad) {
  GeometryPipeline p;
  p.setViewport(viewport(40, 30));
  QuadInput q;
  q.color = {1.0f, 0.5f, 0.0f};
  q.visibility = 0.5f;
  TriangleRun run;
  ASSERT_TRUE(p.addQuad(q, &run));
  ASSERT_EQ(run.count, 2u);
  const ScreenTriangle a = p.triangle(0);
  // (0, 1) is the top left corner, (0, 0) the bottom left, then the right.
  EXPECT_EQ(a.v[0].x, 0);
  EXPECT_EQ(a.v[0].y, 0);
  EXPECT_EQ(a.v[1].y, 480);
  EXPECT_EQ(a.v[2].x, 640);
  EXPECT_EQ(a.v[0].u0, 0.0f);
  EXPECT_EQ(a.v[0].v0, 1.0f);
  EXPECT_EQ(a.v[0].rhw, 1.0f);
  EXPECT_EQ(a.v[0].diffuse, 0x80FF8000u);
  EXPECT_EQ(a.v[0].specular, 0xFF000000u);
  // Half the screen, moved right by a quarter, under a texture: colour scale 128.
  q.transform = Matrix4::scale({0.5f, 1.0f, 1.0f}) * Matrix4::translation({0.25f, 0.0f, 0.0f});
  q.modulated = true;
  q.color = {1.0f, 1.0f, 1.0f};
  q.visibility = 1.0f;
  ASSERT_TRUE(p.addQuad(q, &run));
  const ScreenTriangle b = p.triangle(run.first);
  EXPECT_EQ(b.v[0].x, 160);
  EXPECT_EQ(b.v[2].x, 480);
  EXPECT_EQ(b.v[0].diffuse, 0xFF808080u);
}

TEST(EnvironmentMap, TablesAndCoordinates) {
  const EnvironmentTables& t = environmentTables();
  EXPECT_FLOAT_EQ(t.longitude[0][0], std::atan2(-1.0f, -1.0f) / 6.2831855f);
  EXPECT_FLOAT_EQ(t.longitude[127][64], std::atan2(1.0f, 0.0f) / 6.2831855f);
  EXPECT_FLOAT_EQ(t.latitude[127][0], 0.5f);
  EXPECT_FLOAT_EQ(t.latitude[0][0], -0.5f);
  EXPECT_FLOAT_EQ(t.latitude[40][100],
                  std::atan2(80.0f / 127.0f - 1.0f, std::sqrt(100.0f / 128.0f)) * 0.31830988f);
  EXPECT_EQ(&environmentTables(), &t);
  // Straight up the view: the top of the map; towards +x: a quarter round.
  EXPECT_NEAR(environmentCoord({0, 0, 1}).v, 1.0f, 1e-6f);
  EXPECT_NEAR(environmentCoord({0, 0, -1}).v, 0.0f, 1e-6f);
  EXPECT_NEAR(environmentCoord({1, 0, 0}).u, 0.75f, 0.01f);
  EXPECT_NEAR(environmentCoord({0, -1, 0}).u, 0.5f, 0.01f);
  EXPECT_NEAR(environmentCoord({1, 0, 0}).v, 0.5f, 0.01f);
}

}  // namespace
}  // namespace kwm::raster::test
