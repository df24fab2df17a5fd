// The frame traversal: thresholds, skipped and kept groups, when a frame is
// flushed, light masks and lists, culling, level-of-detail choice, the draw
// order, picking and the renderer's own notices.
#include <gtest/gtest.h>

#include <algorithm>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "geometry/primitives.h"
#include "geometry/shadow_plane.h"
#include "geometry/triangle_mesh.h"
#include "platform/window.h"
#include "renderer/features.h"
#include "scene_support.h"
#include "test_support.h"

namespace kwm::renderer::test {
namespace {

// A world with one lit sphere under a transform of the given visibility.
struct OneBall {
  TestWorld t;
  // These pointers are views of nodes and a material made through t; OneBall frees none of them,
  // and they are good only while t lives. The tests declare their OneBall before the renderer, so
  // the renderer, which holds a pointer to the world, is destroyed first.
  scene::GeneralTransform* group = nullptr;
  scene::Material* material = nullptr;
  geometry::SpherePrimitive* ball = nullptr;

  explicit OneBall(float visibility = 1.0f) {
    t.pointLight({0.0f, 0.0f, 6.0f});
    material = &t.material("ball", {0.8f, 0.8f, 0.8f});
    group = &t.transform(*t.root, {});
    group->setVisibility(visibility);
    ball = &t.sphere(*group, material, {}, 1.5f);
  }
};

// Visibility multiplies down the tree and the product is compared with 1/256 = 0.00390625. The
// first two cases straddle that with the group alone. In the third, 0.5 and 0.007 each pass by
// themselves, but their product 0.0035 does not, so testing node by node would wrongly draw the
// ball.
TEST(Traversal, VisibilityThreshold) {
  const struct {
    float group;
    float ball;
    bool drawn;
  } cases[] = {
      {0.004f, 1.0f, true},    // just above 1/256
      {0.0039f, 1.0f, false},  // just below
      {0.5f, 0.007f, false},   // 0.0035 accumulated
      {0.5f, 0.008f, true},    // 0.004 accumulated
  };
  for (const auto& c : cases) {
    OneBall w(c.group);
    w.ball->setVisibility(c.ball);
    SoftwareRenderer r(&w.t.world);
    r.setSize(32, 32);
    ASSERT_TRUE(r.renderFrame());
    EXPECT_EQ(r.mainQueue().size(), c.drawn ? 1u : 0u) << c.group << " x " << c.ball;
    EXPECT_EQ(r.statistics().drawnPolygons() > 0, c.drawn);
  }
}

TEST(Traversal, TransparentGroupKeptForItsReflection) {
  int centre[2] = {};  // the brightest channel of the picture's centre, per strength
  for (const float strength : {1.0f, 0.0f}) {
    OneBall w;
    w.material->setOpacity(0.0f);
    w.material->setSpecularColor({1.0f, 1.0f, 1.0f});
    w.material->setReflectionMap(&w.t.image(4, 4, checker(4, 4, 1, 0xFFFFFF, 0x404040)));
    w.material->setReflectionMapStrength(strength);
    SoftwareRenderer r(&w.t.world);
    r.setSize(32, 32);
    ASSERT_TRUE(r.renderFrame());
    ASSERT_EQ(r.mainQueue().size(), strength > 0.0f ? 1u : 0u);
    if (strength > 0.0f) {
      const DrawItem& item = *r.mainQueue().transparent()[0];
      EXPECT_TRUE(item.has(kItemReflective));
      EXPECT_FALSE(item.has(kItemOpaque));
    }
    // The group still counts as visible polygons either way.
    EXPECT_GT(r.statistics().totalPolygons(), 0);
    const Image picture = renderAndPaint(r);
    const uint32_t p = picture.pixels[16 * 32 + 16];
    centre[strength > 0.0f ? 0 : 1] =
        static_cast<int>(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF}));
  }
  // Glass: the reflection shows on the surface that shows nothing of its own.
  EXPECT_GT(centre[0], centre[1] + 32);
}

// The reflection's tint is the specular colour scaled by its largest
// component, the reflection strength and the visibility: a dimmer specular
// reflects less and black reflects nothing; a cartoon reflects untinted.
TEST(Traversal, ReflectionTintFollowsTheSpecularColour) {
  const struct {
    ColorRGB specular;
    float strength;
    float visibility;
    int32_t shader;
    uint32_t tint;
  } cases[] = {
      {{1.0f, 1.0f, 1.0f}, 1.0f, 1.0f, 1, 0xFFFFFF},
      {{128 / 255.0f, 128 / 255.0f, 128 / 255.0f}, 1.0f, 1.0f, 1, 0x404040},  // 0.502^2 = 64/255
      {{64 / 255.0f, 64 / 255.0f, 64 / 255.0f}, 1.0f, 1.0f, 1, 0x101010},
      {{0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 1, 0x000000},
      {{1.0f, 0.5f, 0.0f}, 1.0f, 1.0f, 1, 0xFF8000},  // the hue at its own brightness
      {{1.0f, 1.0f, 1.0f}, 0.5f, 1.0f, 1, 0x808080},  // strength
      {{1.0f, 1.0f, 1.0f}, 1.0f, 0.5f, 1, 0x808080},  // visibility
      {{0.0f, 0.0f, 0.0f}, 1.0f, 1.0f, 3, 0xFFFFFF},  // cartoon
  };
  for (const auto& c : cases) {
    OneBall w(c.visibility);
    w.material->setSpecularColor(c.specular);
    w.material->setShader(c.shader);
    w.material->setReflectionMap(&w.t.image(4, 4, checker(4, 4, 1, 0xFFFFFF, 0x404040)));
    w.material->setReflectionMapStrength(c.strength);
    SoftwareRenderer r(&w.t.world);
    r.setSize(32, 32);
    ASSERT_TRUE(r.renderFrame());
    ASSERT_EQ(r.mainQueue().size(), 1u);
    const DrawItem& item =
        *(r.mainQueue().opaque().empty() ? r.mainQueue().transparent()[0] : r.mainQueue().opaque()[0]);
    ASSERT_TRUE(item.has(kItemReflective));
    EXPECT_EQ(item.tint, c.tint) << std::hex << c.tint;
  }
}

// Refs of a mesh record: 1 is the material.
class OneMaterial final : public scene::ObjectRefs {
 public:
  explicit OneMaterial(scene::WorldObject* m) : m_(m) {}
  scene::WorldObject* object(int32_t ref) override { return ref == 1 ? m_ : nullptr; }
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t) override { return nullptr; }

 private:
  scene::WorldObject* m_;
};

// A lit, textured sphere as a mesh record would hold it, with one facet list,
// in three forms that a group is gathered three ways: corners that repeat
// their vertex index over as many vertices as it uses (the mesh's arrays are
// read directly), the same with unused vertices after them (by vertex), and
// the normals stored in reverse order (by distinct corner). All three draw
// the same pixels.
TEST(Traversal, EveryWayOfGatheringAGroupDrawsTheSamePixels) {
  const raster::test::Mesh ball = raster::test::sphere(8, 12);
  const auto nv = static_cast<int32_t>(ball.positions.size());
  enum Form { direct, byVertex, byCorner };
  std::vector<Image> pictures;
  for (const Form form : {direct, byVertex, byCorner}) {
    TestWorld t;
    t.pointLight({-3.0f, 4.0f, 6.0f});
    t.ambientLight({0.2f, 0.2f, 0.2f});
    scene::Material& m = t.material("ball", {0.9f, 0.6f, 0.3f}, {0.9f, 0.6f, 0.3f});
    m.setColorMap(&t.image(8, 8, checker(8, 8, 2, 0xF0F0F0, 0x8080F0)));
    std::vector<Float4> positions, normals, coordinates;
    for (int32_t i = 0; i < nv; ++i) {
      const Vec3 p = ball.positions[static_cast<size_t>(i)] * 4.5f;
      const Vec3 n = ball.normals[static_cast<size_t>(form == byCorner ? nv - 1 - i : i)];
      positions.push_back({p.x, p.y, p.z, 0.0f});
      normals.push_back({n.x, n.y, n.z, 0.0f});
      coordinates.push_back(
          {ball.texCoords[static_cast<size_t>(i)].u, ball.texCoords[static_cast<size_t>(i)].v, 0.0f, 0.0f});
    }
    // More vertices than the group has corners; at the centre, so that the
    // mesh's bound (and with it the culling and clipping) stays the same.
    if (form == byVertex) positions.resize(ball.indices.size() + 1, Float4{});
    PayloadWriter out;
    out.writeFloat32(1.0f);
    out.writeVec3Array(positions);
    out.writeVec3Array(normals);
    out.writeVec3Array(coordinates);
    out.writeIntArray(std::vector<int32_t>{});
    out.writeBool(false);
    out.writeInt32(1);
    out.writeRef(1);
    out.writeInt32(static_cast<int32_t>(ball.indices.size() / 3));
    for (size_t f = 0; f < ball.indices.size(); f += 3) {
      for (int c = 0; c < 3; ++c) out.writeVarint(ball.indices[f + static_cast<size_t>(c)]);
      for (int c = 0; c < 3; ++c) {
        const auto v = static_cast<int32_t>(ball.indices[f + static_cast<size_t>(c)]);
        out.writeVarint(static_cast<uint32_t>(form == byCorner ? nv - 1 - v : v));
      }
      for (int c = 0; c < 3; ++c) out.writeVarint(ball.indices[f + static_cast<size_t>(c)]);
    }
    out.writeUint8(0);  // no projection
    const std::vector<uint8_t> bytes = out.take();
    auto mesh = std::make_unique<geometry::TriangleMesh>();
    PayloadReader in(bytes);
    OneMaterial refs(&m);
    ASSERT_TRUE(mesh->readPayload(in, refs) && in.atEnd());
    adopt(*t.root, std::move(mesh), t.world);
    SoftwareRenderer r(&t.world);
    r.setSize(48, 48);
    pictures.push_back(renderAndPaint(r));
  }
  const auto lit = std::count_if(pictures[0].pixels.begin(), pictures[0].pixels.end(),
                                 [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
  EXPECT_GT(lit, 600);
  EXPECT_EQ(pictures[1].pixels, pictures[0].pixels) << "by vertex";
  EXPECT_EQ(pictures[2].pixels, pictures[0].pixels) << "by corner";
}

TEST(Traversal, MissingMaterialSkippedButCounted) {
  OneBall w;
  // A null material is accepted by the setter. The traversal then has nothing to draw the polygons
  // with, so they count in the total but make no queue item.
  EXPECT_TRUE(w.ball->setMaterial(0, nullptr));
  SoftwareRenderer r(&w.t.world);
  r.setSize(32, 32);
  ASSERT_TRUE(r.renderFrame());
  EXPECT_TRUE(r.mainQueue().empty());
  EXPECT_GT(r.statistics().totalPolygons(), 0);
  EXPECT_EQ(r.statistics().drawnPolygons(), 0);
}

// The frame waits for the paint unless the background covers it exactly.
TEST(Traversal, FlushedInRenderFrameOnlyForCoveringBackground) {
  // 1.0 and 0.99 lie on the two sides of the rule: only a background at full visibility counts as
  // opaque here, and 0.99 is already enough to put the flush off until the paint.
  for (const float visibility : {1.0f, 0.99f}) {
    OneBall w;
    auto bg = std::make_unique<scene::GroupNode>();
    bg->attach(&w.t.world);
    bg->setVisibility(visibility);
    scene::Material& m = w.t.material("BackgroundMaterial", {}, {0.3f, 0.3f, 0.3f});
    auto backdrop = std::make_unique<geometry::BoxPrimitive>();
    backdrop->setMaterial(0, &m);
    adopt(*bg, std::move(backdrop), w.t.world);
    // The world takes over the background here and bg is null afterwards, so the backdrop has to
    // be adopted before this call.
    w.t.world.setBackgroundRoot(std::move(bg));
    SoftwareRenderer r(&w.t.world);
    r.setSize(32, 32);
    ASSERT_TRUE(r.renderFrame());
    const bool covering = visibility == 1.0f;
    EXPECT_EQ(r.backgroundOpaque(), covering);
    // Flushing clears frameDrawn(). With the covering background renderFrame() has already
    // flushed, so the flag is false; otherwise it stays true until the paint below does the flush.
    EXPECT_EQ(r.frameDrawn(), !covering) << "frame drawn means not flushed yet";
    Page page(32, 32);
    r.paint(page.dc, {0, 0, 32, 32});
    EXPECT_FALSE(r.frameDrawn());
    // 0.3 grey (77), or the backdrop at 0.99 over the black it is composed on.
    EXPECT_EQ(page.at(0, 0), covering ? 0x4D4D4Du : 0x4C4C4Cu);
  }
}

TEST(Traversal, NothingWithoutCameraRootsOrSize) {
  OneBall w;
  SoftwareRenderer r(&w.t.world);
  ASSERT_FALSE(r.renderFrame()) << "zero size";
  // From here on the size is valid, so the second refusal can only come from the missing camera.
  // Neither refused frame may be counted in the statistics.
  r.setSize(16, 16);
  w.t.world.setCurrentCamera(nullptr);
  EXPECT_FALSE(r.renderFrame());
  EXPECT_EQ(r.statistics().frameCount(), 0);
}

// --- Lights ---------------------------------------------------------------------

// The red channel of the frame's pixel; lit white balls read above 200 where
// they face the light, unlit ones 0.
uint32_t redAt(const SoftwareRenderer& r, int x, int y) {
  const SoftwareFrameBuffer& fb = r.frameBuffer();
  return (fb.pixels()[static_cast<size_t>(y) * fb.bufferWidth() + x] >> 16) & 0xFF;
}

TEST(Traversal, OnlyTheFirst32LightsLight) {
  // With 31 others the bright light is the 32nd one found and still lights the ball; with 32
  // others it is the 33rd and does not.
  for (const int others : {31, 32}) {
    TestWorld t;
    // Collect visits children from the last to the first: the light added
    // first is the last one found.
    t.pointLight({0.0f, 0.0f, 6.0f});
    // The fillers have zero strength, so they take up places among the lights without adding
    // brightness. Whatever red is read below comes from the first light alone.
    for (int i = 0; i < others; ++i) t.pointLight({0.0f, 0.0f, 6.0f}, 0.0f);
    scene::Material& m = t.material("ball", {1.0f, 1.0f, 1.0f});
    t.sphere(*t.root, &m, {}, 1.5f);
    SoftwareRenderer r(&t.world);
    r.setSize(16, 16);
    ASSERT_TRUE(r.renderFrame());
    r.flushQueues();
    // The list of active lights is not cut at 32: it holds 33 in the second round. The limit
    // applies to the lighting.
    ASSERT_EQ(r.activeLights().size(), static_cast<size_t>(others + 1));
    if (others == 31) {
      EXPECT_GT(redAt(r, 8, 8), 200u);
    } else {
      EXPECT_EQ(redAt(r, 8, 8), 0u) << "the 33rd light lights nothing";
    }
  }
}

// A light's list names nodes and works either way: with exclude set, the listed node goes unlit
// and the rest is lit; without it, only what is listed is lit. The list names the left ball's
// transform and not the ball, so the result also shows that the choice passes down to children.
TEST(Traversal, LightListsReachSubtrees) {
  const struct {
    bool exclude;
    bool leftLit;  // the list names the left ball's transform
  } cases[] = {{true, false}, {false, true}};
  for (const auto& c : cases) {
    TestWorld t;
    scene::Light& light = t.pointLight({0.0f, 0.0f, 6.0f});
    scene::Material& m = t.material("ball", {1.0f, 1.0f, 1.0f});
    auto& leftGroup = t.transform(*t.root, {-2.0f, 0.0f, 0.0f});
    t.sphere(leftGroup, &m, {}, 1.0f);
    t.sphere(*t.root, &m, {2.0f, 0.0f, 0.0f}, 1.0f);
    light.setExclude(c.exclude);
    ASSERT_TRUE(light.listAdd(&leftGroup));
    SoftwareRenderer r(&t.world);
    r.setSize(48, 48);
    ASSERT_TRUE(r.renderFrame());
    // The pixels are read straight from the frame buffer without a paint, so the queued items have
    // to be rasterized here.
    r.flushQueues();
    // Each ball's side nearest the light faces it squarely.
    EXPECT_EQ(redAt(r, 24 - 7, 24) > 200, c.leftLit);
    EXPECT_EQ(redAt(r, 24 + 7, 24) > 200, !c.leftLit);
    // Both ends are checked because "not above 200" would also accept a dimly lit ball. An unlit
    // one must be exactly 0, which also rules out light leaking over from the other case.
    EXPECT_EQ(redAt(r, 24 - 7, 24) == 0, !c.leftLit);
    EXPECT_EQ(redAt(r, 24 + 7, 24) == 0, c.leftLit);
  }
}

// --- Culling ---------------------------------------------------------------------

TEST(Traversal, CullsByTheEightCorners) {
  const struct {
    Vec3 at;
    size_t queued;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f}, 1},    // inside
      {{0.0f, 0.0f, 10.0f}, 0},   // behind the eye
      {{0.0f, 0.0f, -30.0f}, 0},  // beyond the back plane (20 from the eye at 6)
      {{12.0f, 0.0f, 0.0f}, 0},   // right of the view
      {{6.5f, 0.0f, 0.0f}, 1},    // across the right side: clipped, kept
      {{0.0f, -8.5f, 0.0f}, 0},   // below
  };
  for (const auto& c : cases) {
    TestWorld t;
    scene::Material& m = t.material("ball", {1, 1, 1});
    t.sphere(*t.root, &m, c.at, 1.0f);
    SoftwareRenderer r(&t.world);
    r.setSize(32, 32);
    ASSERT_TRUE(r.renderFrame());
    EXPECT_EQ(r.mainQueue().size(), c.queued) << c.at.x << ", " << c.at.y << ", " << c.at.z;
  }
}

// At a far level of 1 the fog hides whatever lies beyond its far distance, so the back plane can
// move in to 8 and the ball, spanning z = -13 to -11, is culled. At 0.9 a tenth of its colour
// would still show through, so the ball must be kept although the fog is active in both cases.
TEST(Traversal, FullFogMovesTheFarPlane) {
  for (const float farLevel : {1.0f, 0.9f}) {
    TestWorld t(0.0f);
    t.camera->setEnvEffectNear(2.0f);
    t.camera->setEnvEffectFar(8.0f);
    auto fog = std::make_unique<scene::Fog>();
    fog->setFarLevel(farLevel);
    adopt(*t.root, std::move(fog), t.world);
    scene::Material& m = t.material("ball", {1, 1, 1});
    t.sphere(*t.root, &m, {0.0f, 0.0f, -12.0f}, 1.0f);  // wholly beyond 8
    SoftwareRenderer r(&t.world);
    r.setSize(32, 32);
    ASSERT_TRUE(r.renderFrame());
    EXPECT_TRUE(r.fogActive());
    EXPECT_EQ(r.mainQueue().size(), farLevel >= 1.0f ? 0u : 1u);
  }
}

TEST(Traversal, InvisibleLevelOfDetailHidesItsChildren) {
  TestWorld t;
  auto lod = std::make_unique<scene::LODGeneralTransform>();
  // One range covers any distance that occurs here, so the child is chosen whatever the eye's
  // position and only the node's visibility can hide it.
  lod->addRange(0.0f, 1.0e9f, true);
  auto& node = adopt(*t.root, std::move(lod), t.world);
  scene::Material& m = t.material("ball", {1, 1, 1});
  t.sphere(node, &m, {}, 1.0f);
  SoftwareRenderer r(&t.world);
  r.setSize(32, 32);
  ASSERT_TRUE(r.renderFrame());
  EXPECT_EQ(r.mainQueue().size(), 1u);
  EXPECT_EQ(node.currentRange(), 0);
  node.setVisibility(0.0f);
  // The second frame must start from an empty queue; an item left over from the first one would
  // fail the check below.
  ASSERT_TRUE(r.renderFrame());
  EXPECT_TRUE(r.mainQueue().empty());
}

// --- Draw order ------------------------------------------------------------------

TEST(DrawQueue, OrderOfDrawing) {
  DrawItem items[7];
  const struct {
    double key;
    uint32_t flags;
  } given[7] = {
      {5.0, kItemOpaque},  {2.0, kItemOpaque},  {3.0, 0}, {9.0, 0}, {1.0, kItemFirstTransparent},
      {4.0, kItemOverlay}, {0.5, kItemOverlay},
  };
  DrawQueue q;
  for (int i = 0; i < 7; ++i) {
    items[i].key = given[i].key;
    items[i].flags = given[i].flags;
    items[i].nearest = given[i].key - 0.5;
    items[i].farthest = given[i].key + 0.5;
    q.add(&items[i]);
  }
  // Overlays leave the depth range alone.
  EXPECT_FLOAT_EQ(q.nearest(), 0.5f);
  // The overlay with key 0.5 has its nearest point at 0. Had it counted, the range would start
  // there and not at 1.0 - 0.5 = 0.5.
  EXPECT_FLOAT_EQ(q.farthest(), 9.5f);
  std::vector<int> order;
  std::vector<DrawPhase> phases;
  q.drawInOrder([&](const DrawItem& item, DrawPhase phase) {
    // The index comes from subtracting addresses, which works because the queue hands back the
    // very items that were added and not copies. The items must therefore outlive the queue's use
    // of them.
    order.push_back(static_cast<int>(&item - items));
    phases.push_back(phase);
  });
  // Opaque nearest first; transparent farthest first with the shadow plane
  // before them; overlays last in queue order.
  EXPECT_EQ(order, (std::vector<int>{1, 0, 4, 3, 2, 5, 6}));
  EXPECT_EQ(phases, (std::vector<DrawPhase>{DrawPhase::opaque, DrawPhase::opaque, DrawPhase::transparent,
                                            DrawPhase::transparent, DrawPhase::transparent,
                                            DrawPhase::overlay, DrawPhase::overlay}));
  q.clear();
  EXPECT_TRUE(q.empty());
  // A cleared queue has its range turned inside out, nearest above farthest, which marks it as
  // holding no depth at all.
  EXPECT_GT(q.nearest(), q.farthest());
}

// The traversal itself must set kItemFirstTransparent on a shadow plane. The flag is what lets the
// plane be drawn before nearer and farther transparent items alike, as DrawQueue.OrderOfDrawing
// shows.
TEST(Traversal, ShadowPlanesAreTransparentFirst) {
  TestWorld t;
  scene::Material& m = t.material("floor", {1, 1, 1});
  m.setOpacity(0.5f);
  auto& place = t.transform(*t.root, {0.0f, 0.0f, -1.0f}, {4.0f, 4.0f, 1.0f});
  auto plane = std::make_unique<geometry::ShadowPlane>();
  ASSERT_TRUE(plane->setPlaneMaterial(&m));
  adopt(place, std::move(plane), t.world);
  SoftwareRenderer r(&t.world);
  r.setSize(32, 32);
  ASSERT_TRUE(r.renderFrame());
  ASSERT_EQ(r.mainQueue().transparent().size(), 1u);
  EXPECT_TRUE(r.mainQueue().transparent()[0]->has(kItemFirstTransparent));
}

// A stand-in for a label (record type 68), which this engine has no class
// for yet: a unit square facing the eye, through the mesh path.
class OverlaySquare final : public geometry::Geometry {
 public:
  // One material slot for the one polygon group that view() describes.
  OverlaySquare() { materials_.resize(1); }
  // Nothing else in this class marks it as an overlay: the kind alone has to send it to the
  // overlay list.
  scene::ObjectKind kind() const override { return scene::ObjectKind::label; }
  // The arrays are static so that what the view refers to is still there after the call returns.
  geometry::MeshView view() const override {
    static const Vec3 positions[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    static const Vec3 normals[1] = {{0, 0, 1}};
    // The index triples are positions, normals and texture coordinates. Both triangles share
    // normal 0, and -1 stands for no coordinate, in step with the empty coordinate list in the
    // view. They wind counter-clockwise as seen from +z, where the eye is.
    static const geometry::Triangle triangles[2] = {{{0, 1, 2}, {0, 0, 0}, {-1, -1, -1}},
                                                    {{0, 2, 3}, {0, 0, 0}, {-1, -1, -1}}};
    // Group 0 takes the triangles from 0 up to, but not including, 2.
    static const int32_t starts[2] = {0, 2};
    return {positions, normals, {}, triangles, starts};
  }
};

TEST(Traversal, OverlaysAreNeverHiddenByDepth) {
  TestWorld t;
  t.ambientLight({1, 1, 1});
  scene::Material& ball = t.material("ball", {}, {0.0f, 0.0f, 1.0f});
  t.sphere(*t.root, &ball, {}, 2.0f);
  scene::Material& text = t.material("text", {}, {1.0f, 1.0f, 0.0f});
  // Behind the ball.
  auto& place = t.transform(*t.root, {0.0f, 0.0f, -4.0f});
  auto square = std::make_unique<OverlaySquare>();
  ASSERT_TRUE(square->setMaterial(0, &text));
  adopt(place, std::move(square), t.world);
  SoftwareRenderer r(&t.world);
  r.setSize(32, 32);
  ASSERT_TRUE(r.renderFrame());
  ASSERT_EQ(r.mainQueue().overlay().size(), 1u);
  EXPECT_EQ(r.mainQueue().opaque().size(), 1u);
  r.flushQueues();
  const SoftwareFrameBuffer& fb = r.frameBuffer();
  EXPECT_EQ(fb.pixels()[16 * fb.bufferWidth() + 16] & 0xFFFFFF, 0xFFFF00u) << "drawn over the nearer ball";
  // Four columns to the right the distant square has already ended while the ball still covers the
  // pixel. The ball was thus really drawn, and the yellow centre is not just a missing ball.
  EXPECT_EQ(fb.pixels()[16 * fb.bufferWidth() + 20] & 0xFFFFFF, 0x0000FFu) << "the ball beside it";
}

// --- Picking ---------------------------------------------------------------------

TEST(Traversal, PickFindsTheNodeUnderThePixel) {
  // The same pixel positions must find the same node in both modes, since pick() takes positions
  // in the view's pixels.
  for (const bool antialiased : {false, true}) {
    OneBall w;
    w.t.cameraPlace->setPosition({1.0f, 0.0f, 6.0f});
    SoftwareRenderer r(&w.t.world);
    r.setSize(40, 30);
    r.setAntialiased(antialiased);
    scene::HitRecord hit;
    EXPECT_EQ(r.pick(20, 15, hit), PickSource::none) << "no frame yet";
    ASSERT_TRUE(r.renderFrame());
    // The ball sits left of the centre, since the camera moved right.
    EXPECT_EQ(r.pick(17, 15, hit), PickSource::scene);
    EXPECT_EQ(hit.node, w.ball);
    // The hit point is in world space: the front of a ball of radius 1.5 about the origin is near
    // z = 1.5.
    EXPECT_NEAR(hit.point.z, 1.5f, 0.2f);
    EXPECT_EQ(r.pick(38, 2, hit), PickSource::none);
    // A miss must clear the node left in the record by the hit before it.
    EXPECT_EQ(hit.node, nullptr);
  }
}

TEST(Traversal, PickFallsBackToTheBackground) {
  OneBall w;
  auto bg = std::make_unique<scene::GroupNode>();
  bg->attach(&w.t.world);
  scene::Material& m = w.t.material("sky", {1, 1, 1});
  auto& sky = w.t.sphere(*bg, &m, {}, 3.0f);
  static_cast<void>(sky);
  w.t.world.setBackgroundRoot(std::move(bg));
  SoftwareRenderer r(&w.t.world);
  r.setSize(40, 30);
  ASSERT_TRUE(r.renderFrame());
  scene::HitRecord hit;
  EXPECT_EQ(r.pick(20, 15, hit), PickSource::scene);
  // The small ball does not reach this corner but the sky sphere does. The scene is asked first
  // and the background only when it has no answer, as the centre pixel shows.
  EXPECT_EQ(r.pick(2, 2, hit), PickSource::background);
  EXPECT_EQ(hit.node, nullptr) << "a background hit reports no node";
}

// --- The renderer itself -----------------------------------------------------------

TEST(Renderer, SoftwareOffer) {
  OneBall w;
  SoftwareRenderer r(&w.t.world);
  EXPECT_EQ(r.features(), 0x1FF1u);
  EXPECT_FALSE(r.isHardware());
  EXPECT_TRUE(r.isDithered()) << "dithered by default";
  EXPECT_FALSE(r.isAntialiased());
}

TEST(Renderer, RequestedFeatureWords) {
  // Here required holds the features a device must offer. Under 0x0004 a device is wanted but
  // 0x0080 is not insisted on; under 0x0002 and 0x0008 the remaining bits become requirements.
  // With 0x0002, an antialiased current renderer brings in 0x0080 even if the flags leave it out.
  const struct {
    uint32_t flags;
    bool antialiased;
    bool device;
    uint32_t required;
  } cases[] = {
      {0x0000, false, false, 0},
      {0x0001 | 0x0004, false, false, 0},  // software wins
      {0x0004 | 0x0080, false, true, 0},   // nothing required
      {0x0002 | 0x0080, false, true, 0x0080},
      {0x0002, true, true, 0x0080},  // the current renderer is antialiased
      {0x0008 | 0x0410, false, true, 0x0410},
  };
  for (const auto& c : cases) {
    const RendererRequest r = interpretRequest(c.flags, c.antialiased);
    EXPECT_EQ(r.device, c.device) << std::hex << c.flags;
    EXPECT_EQ(r.required, c.required) << std::hex << c.flags;
  }
  // Bits 0x10 and 0x400 are the software renderer's alone.
  EXPECT_FALSE(offerMeets(0x0004 | 0x0001 | 0x0020, interpretRequest(0x0008 | 0x0010, false)));
  EXPECT_TRUE(offerMeets(0x0004 | 0x0001, interpretRequest(0x0004 | 0x0080, false)));
  EXPECT_EQ(setting(Setting::dynamicVBSizeKB), 64);
  // The table is indexed by the value of the enum, so its rows have to stay in the order of
  // Setting.
  EXPECT_STREQ(rendererSettings()[static_cast<int>(Setting::maxTextureWidth)].name, "MaxTextureWidth");
}

TEST(Renderer, ReplacementTakesTheSettings) {
  OneBall w;
  SoftwareRenderer first(&w.t.world);
  first.setSize(30, 20);
  first.setAntialiased(true);
  first.setDithered(false);
  first.setTransparent(true);
  Page page(30, 20, 0x336699);
  // No frame has been rendered, so the page is the only source of the colour 0x336699. Finding it
  // in the second renderer's surface shows that the surface's contents are carried over along with
  // the settings.
  ASSERT_TRUE(first.paintDib(page.dc, {0, 0, 30, 20}));
  const std::unique_ptr<SoftwareRenderer> second = SoftwareRenderer::replacing(first);
  EXPECT_EQ(second->world(), &w.t.world);
  EXPECT_EQ(second->width(), 30);
  EXPECT_EQ(second->height(), 20);
  EXPECT_TRUE(second->isAntialiased());
  EXPECT_FALSE(second->isDithered());
  EXPECT_TRUE(second->isTransparent());
  ASSERT_TRUE(second->presentationSurface().exists());
  EXPECT_EQ(second->presentationSurface().pixels()[0] & 0xFFFFFF, 0x336699u);
  // Both renderers are alive at this point, and the replacement makes a hidden window of its own
  // instead of taking the first one's.
  EXPECT_NE(second->hiddenWindow(), first.hiddenWindow());
}

TEST(Renderer, DisplayNoticeRequestsAnUpdate) {
  OneBall w;
  SoftwareRenderer r(&w.t.world);
  ASSERT_NE(r.hiddenWindow(), nullptr);
  EXPECT_FALSE(w.t.world.updateFlags().updatePending);
  // The message is sent and not posted, so it has been handled by the time the flag is read.
  // Without the hidden window there is nothing to receive it, which is the case for the offscreen
  // renderer below.
  plat::SendMessageA(r.hiddenWindow(), 0x007E, 32, 0);  // WM_DISPLAYCHANGE
  EXPECT_TRUE(w.t.world.updateFlags().updatePending);
  SoftwareRenderer offscreen(&w.t.world, true);
  EXPECT_EQ(offscreen.hiddenWindow(), nullptr);
}

TEST(Renderer, AttachRestartsTheStatistics) {
  OneBall a, b;
  SoftwareRenderer r(&a.t.world);
  r.setSize(16, 16);
  ASSERT_TRUE(r.renderFrame());
  EXPECT_EQ(r.statistics().frameCount(), 1);
  // Changing the world drops the last frame as well as the counts: the paint below must leave the
  // page as it was and not show a picture of the old world.
  r.attachWorld(&b.t.world);
  EXPECT_EQ(r.statistics().frameCount(), 0);
  EXPECT_EQ(r.world(), &b.t.world);
  Page page(16, 16, 0x123456);
  r.paint(page.dc, {0, 0, 16, 16});
  EXPECT_EQ(page.at(8, 8), 0x123456u) << "no frame of the new world yet";
}

}  // namespace
}  // namespace kwm::renderer::test
