// One small golden image per feature, drawn through the pipeline and the
// rasteriser as the software renderer draws a frame. The renderer is
// deterministic, so every comparison has tolerance 0.
#include "golden.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "raster/geometry_pipeline.h"
#include "raster/raster_state.h"
#include "raster/state_bits.h"
#include "test_support.h"

namespace kwm::raster::test {
namespace {

// Renders six fixed 64 x 48 scenes and compares each with a stored image. Most tests build a
// Scene, which couples one geometry pipeline with one frame, then set lights and textures, submit
// mesh groups and call check() last. A group passes through the pipeline into runs of triangles,
// and the frame's raster state draws these under the item flags given. Lights and textures are
// state that later groups use, so they are set before the groups that need them. The first test
// skips the pipeline and hands screen triangles straight to the raster state.
constexpr int kW = 64;
constexpr int kH = 48;

// Pipeline and frame share one viewport size, depth range and fog, so a test changes these here
// and not on one side alone.
struct Scene {
  GeometryPipeline pipeline;
  Frame frame{kW, kH, 0xFF203048u};

  explicit Scene(FogFrame fog = {}) {
    ViewportSetup v;
    v.width = kW;
    v.height = kH;
    v.camera = {1.0f, 40.0f, 1.0f, static_cast<float>(kW) / kH};
    v.fog = fog;
    pipeline.setViewport(v);
    // The mapping is read only after setViewport() has given the pipeline its camera. The 1 and 40
    // repeat the camera's first two values and have to change with them.
    frame.state.setDepthRange(pipeline.depthMapping(), 1.0f, 40.0f);
    // Packs the colour as 0xRRGGBB, each channel cut down to a whole number: 0.8 gives 204 and
    // 0.85 gives 216 (216.75 cut), so {0.8, 0.8, 0.85} becomes 0xCCCCD8. Channels are expected in
    // 0..1; a larger green or blue would spill into its neighbour.
    frame.state.setFogColor(0xFFFFFFu & ((static_cast<uint32_t>(fog.color.r * 255) << 16) |
                                         (static_cast<uint32_t>(fog.color.g * 255) << 8) |
                                         static_cast<uint32_t>(fog.color.b * 255)));
  }
  void draw(const TriangleRun& run, uint32_t itemFlags) {
    frame.state.setItem(itemFlags);
    for (uint32_t i = 0; i < run.count; ++i) frame.state.drawTriangle(pipeline.triangle(run.first + i));
  }
  // A group the pipeline turns down draws nothing, and its result is not read. Edges follow the
  // facets with flags 0, so they take none of the group's texture, fog or blending flags.
  void drawGroup(const MeshGroupInput& g, uint32_t itemFlags) {
    MeshGroupResult r;
    if (!pipeline.addMeshGroup(g, &r)) return;
    draw(r.facets, itemFlags);
    draw(r.edges, 0);
  }
  // The name is also the golden's file name, so two tests must not share one: an update would
  // leave only the later picture.
  void check(const char* name) {
    const std::string failure = compareWithGolden(name, frame.image(), 0);
    EXPECT_TRUE(failure.empty()) << failure;
  }
};

// A light's transform placing it at `from`, its -z axis towards `to`.
Matrix4 aimed(Vec3 from, Vec3 to) {
  // The z row points away from the target, which turns -z towards it. From (1, 0, 0) to the
  // origin, z is (1, 0, 0), x is (0, 0, -1) and y is (0, 1, 0). The two points must differ and
  // must not lie straight above each other, or the cross product with the up vector is zero and x
  // has no direction.
  const Vec3 z = (from - to).normalized();
  const Vec3 x = cross({0, 1, 0}, z).normalized();
  return Matrix4::fromRows(x, cross(z, x), z, from);
}

MeshGroupInput meshInput(const Mesh& m, const Matrix4& modelView) {
  MeshGroupInput g;
  g.positions = m.positions;
  g.normals = m.normals;
  g.texCoords = m.texCoords;
  g.indices = m.indices;
  g.modelView = modelView;
  g.cullBackFaces = true;
  g.lightMask = ~0u;
  return g;
}

TEST(RasterGolden, GouraudAndDepth) {
  Frame frame(kW, kH, 0xFF000000u);
  // Two triangles that pass through each other, and a flat one behind both.
  frame.state.drawTriangle(
      tri(at(2, 40, 0xFF4060FF, 9e7f), at(60, 44, 0xFF4060FF, 9e7f), at(30, 2, 0xFF4060FF, 9e7f)));
  // The depth runs from 1e7 to 1.5e8 and so passes the first triangle's constant 9e7, 8/14 of the
  // way along the edge from (4, 4) to (58, 10). The depth test therefore has to decide per pixel,
  // not per triangle.
  frame.state.drawTriangle(
      tri(at(4, 4, 0xFFFF0000, 1e7f), at(58, 10, 0xFF00FF00, 1.5e8f), at(20, 44, 0xFF0000FF, 1e7f)));
  frame.state.drawTriangle(
      tri(at(60, 6, 0xFFFFFF00, 1.4e8f), at(12, 24, 0xFF00FFFF, 2e7f), at(56, 42, 0xFFFF00FF, 1.4e8f)));
  const std::string failure = compareWithGolden("gouraud_depth", frame.image(), 0);
  EXPECT_TRUE(failure.empty()) << failure;
}

TEST(RasterGolden, PerspectiveTexture) {
  Scene s;
  LightSource light;
  light.transform = Matrix4::translation({0.0f, 1.5f, -5.0f});
  light.decay = 1;
  light.decayStart = 4.0f;
  s.pipeline.setLights(std::span(&light, 1));
  // A floor from behind the eye to the back plane: the near plane cuts it, the
  // side planes cut its near part.
  const std::vector<Vec3> pos = {{-3, -1, 1}, {3, -1, 1}, {3, -1, -30}, {-3, -1, -30}};
  const std::vector<Vec3> nrm(4, Vec3{0, 1, 0});
  // Coordinates beyond 1 repeat the 8 x 8 pattern 4 times across the floor and 16 times along it,
  // which is why the texture wraps with Repeat.
  const std::vector<TexCoord> uv = {{0, 0}, {4, 0}, {4, 16}, {0, 16}};
  const std::vector<uint32_t> idx = {0, 1, 2, 0, 2, 3};
  MeshGroupInput g;
  g.positions = pos;
  g.normals = nrm;
  g.texCoords = uv;
  g.indices = idx;
  g.material.colorFromMap = true;
  g.material.selfIllumination = 0.3f;
  g.lightMask = 1;
  g.modulated = true;
  const std::vector<uint32_t> texels = patternTexels(8, 8);
  const RasterTexture tex{texels.data(), 8, 8, 0, TextureWrap::Repeat};
  s.frame.state.setTexture(0, &tex);
  s.drawGroup(g, kItemTextured);
  s.check("perspective_texture");
}

TEST(RasterGolden, LitSpheresClipped) {
  Scene s;
  LightSource lights[2];
  // A spot from the upper left aimed at the middle sphere, and a weak blue
  // parallel fill from the right.
  lights[0].transform = aimed({-3.0f, 3.0f, -1.0f}, {-0.5f, 0.0f, -6.0f});
  // Full brightness reaches 15 degrees off the axis and fades to nothing at 35. The ball centres
  // below lie about 40, 0 and 24 degrees off, so the picture covers outside, inside and between
  // the cones.
  lights[0].beamWidth = 70.0f;
  lights[0].innerBeamWidth = 30.0f;
  lights[0].decay = 0;
  lights[1].parallel = true;
  lights[1].brightness = 0.4f;
  lights[1].color = {0.5f, 0.7f, 1.0f};
  lights[1].transform = aimed({1, 0, 0}, {0, 0, 0});
  s.pipeline.setLights(lights);
  const Mesh ball = sphere(12, 18);
  LightingMaterial m;
  m.ambient = {1.0f, 1.0f, 1.0f};
  m.specular = {1.0f, 1.0f, 1.0f};
  m.shininessStrength = 1.0f;
  m.specularPower = 16.0f;
  const ColorRGB ambient{0.1f, 0.1f, 0.1f};
  const struct {
    Vec3 at;
    ColorRGB color;
    int32_t shader;
  } balls[] = {
      {{-4.4f, 0.6f, -5.0f}, {0.9f, 0.3f, 0.2f}, 1},  // cut by the left side
      {{-0.5f, 0.0f, -6.0f}, {0.2f, 0.8f, 0.3f}, 0},
      {{2.2f, -3.5f, -5.5f}, {0.4f, 0.4f, 0.9f}, 2},  // cut by the bottom
  };
  // One material serves all three shaders: 0 and 1 shape their highlight by specularPower, 2 by
  // shininess.
  for (const auto& b : balls) {
    MeshGroupInput g = meshInput(ball, Matrix4::translation(b.at));
    g.material = m;
    g.material.diffuse = b.color;
    g.material.shader = b.shader;
    g.material.shininess = 0.6f;
    g.ambient = ambient;
    s.drawGroup(g, 0);
  }
  s.check("lit_spheres_clipped");
}

TEST(RasterGolden, BlendFogAndSpecular) {
  FogFrame fog;
  fog.active = true;
  fog.start = 3.0f;
  fog.end = 12.0f;
  fog.farLevel = 0.9f;
  fog.color = {0.8f, 0.8f, 0.85f};
  Scene s(fog);
  LightSource light;
  light.parallel = true;
  // Tips the light's -z axis to about (0, -0.48, -0.88), so it shines downwards and away from the
  // eye.
  light.transform = Matrix4::rotation({1, 0, 0}, -0.5f);
  s.pipeline.setLights(std::span(&light, 1));
  // An opaque back wall of stripes, then glass balls in front at growing
  // distances, with their highlights kept apart from the diffuse colour.
  const std::vector<Vec3> wall = {{-8, -6, -11}, {8, -6, -11}, {8, 6, -11}, {-8, 6, -11}};
  const std::vector<uint32_t> wallIdx = {0, 1, 2, 0, 2, 3};
  const std::vector<TexCoord> wallUv = {{0, 0}, {6, 0}, {6, 1}, {0, 1}};
  const std::vector<uint32_t> stripes = {0xFF302010u, 0xFFE0C080u, 0xFF302010u, 0xFF80C0E0u};
  const RasterTexture tex{stripes.data(), 4, 1, 0, TextureWrap::Repeat};
  s.frame.state.setTexture(0, &tex);
  MeshGroupInput w;
  w.positions = wall;
  w.indices = wallIdx;
  w.texCoords = wallUv;
  w.material.colorFromMap = true;
  w.modulated = true;
  // The wall goes first because the glass blends with what the frame already holds.
  s.drawGroup(w, kItemTextured | kItemFogged);

  const Mesh ball = sphere(10, 16);
  const float depths[] = {-3.5f, -6.0f, -9.0f};
  const float xs[] = {-1.6f, 0.4f, 2.6f};
  for (int i = 0; i < 3; ++i) {
    MeshGroupInput g = meshInput(ball, Matrix4::translation({xs[i], 0.0f, depths[i]}));
    g.material.diffuse = {0.2f, 0.5f, 0.9f};
    g.material.specular = {1.0f, 1.0f, 1.0f};
    g.material.shininessStrength = 1.0f;
    g.material.specularPower = 32.0f;
    g.opacity = 0.5f;
    g.opacityFalloff = -0.6f;
    g.separateSpecular = true;
    s.drawGroup(g, kItemTransparent | kItemFogged | kItemSeparateSpecular);
  }
  s.check("blend_fog_specular");
}

TEST(RasterGolden, ReflectionMap) {
  Scene s;
  LightSource light;
  light.parallel = true;
  s.pipeline.setLights(std::span(&light, 1));
  const Mesh ball = sphere(14, 20, 1.4f);
  MeshGroupInput g = meshInput(ball, Matrix4::translation({0.0f, 0.0f, -5.0f}));
  g.material.diffuse = {0.3f, 0.3f, 0.35f};
  // The generated coordinates belong to slot 1, so the map has to be bound to slot 1 of the raster
  // state too.
  g.texture[1].gen = TexGen::Environment;
  g.separateSpecular = true;
  const std::vector<uint32_t> sky = patternTexels(8, 8);
  const RasterTexture env{sky.data(), 8, 8, 0, TextureWrap::Repeat};
  s.frame.state.setTexture(1, &env);
  s.frame.state.setTint(0xB0B0B0);
  s.drawGroup(g, kItemReflective);
  s.check("reflection_map");
}

TEST(RasterGolden, EdgeLines) {
  Scene s;
  // A cube turned to show three faces, with its silhouette and creases drawn.
  std::vector<Vec3> pos;
  std::vector<Vec3> nrm;
  std::vector<uint32_t> idx;
  const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a) {
    for (float sign : {1.0f, -1.0f}) {
      const Vec3 n = axes[a] * sign;
      // Only u takes the sign, which keeps u x v equal to n on all six faces. For a = 0 and sign
      // -1, (0, -1, 0) x (0, 0, 1) is (-1, 0, 0). Flipping both or neither would reverse the
      // winding of three faces, and culling would then remove the wrong ones.
      const Vec3 u = axes[(a + 1) % 3] * sign;
      const Vec3 v = axes[(a + 2) % 3];
      // Read before the four corners are added, so it is the index of the face's first one: 0, 4,
      // up to 20. Corners are not shared between faces, since each needs its own face's normal.
      const auto base = static_cast<uint32_t>(pos.size());
      for (const auto& [du, dv] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
        pos.push_back(n + u * du + v * dv);
        nrm.push_back(n);
      }
      idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
  }
  LightSource light;
  light.parallel = true;
  light.transform = aimed({-1, 2, 3}, {0, 0, 0});
  s.pipeline.setLights(std::span(&light, 1));
  MeshGroupInput g;
  g.positions = pos;
  g.normals = nrm;
  g.indices = idx;
  g.lightMask = 1;
  // Factors apply from left to right: the cube turns about its own centre and is then moved 6
  // units away. With the translation first, the turns would swing it around the eye.
  g.modelView = Matrix4::rotation({0, 1, 0}, 0.6f) * Matrix4::rotation({1, 0, 0}, 0.45f) *
                Matrix4::translation({0.0f, 0.0f, -6.0f});
  g.cullBackFaces = true;
  g.material.diffuse = {0.9f, 0.8f, 0.5f};
  g.material.selfIllumination = 0.3f;
  g.edges.silhouette = {{0.0f, 0.0f, 0.0f}, 2};
  g.edges.sharp = {{0.6f, 0.2f, 0.1f}, 1};
  s.drawGroup(g, 0);
  s.check("edge_lines");
}

}  // namespace
}  // namespace kwm::raster::test
