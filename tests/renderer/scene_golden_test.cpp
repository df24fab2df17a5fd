// Golden pictures of small worlds drawn by the software renderer: one per
// feature of the traversal and the presentation. Every world is built here
// from the scene classes; the renderer is deterministic, so each comparison
// has tolerance 0. Rewrite the pictures with the update_renderer_goldens
// target (renderer_tests --gtest_filter=*SceneGolden.* --update-goldens).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geometry/primitives.h"
#include "golden.h"
#include "scene_support.h"

namespace kwm::renderer::test {
namespace {

// Every picture is drawn on 1, 2, 5 and 15 rasterising threads: the pixels
// must not depend on how the frame's rows are shared out.
class SceneGolden : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Threads, SceneGolden, ::testing::Values(1, 2, 5, 15));

void expectGolden(const char* name, const Image& picture) {
  const std::string failure = raster::test::compareWithGolden(name, picture, 0);
  EXPECT_TRUE(failure.empty()) << failure;
}

TEST_P(SceneGolden, LitSpheresPerShader) {
  TestWorld t;
  litSpheresPerShader(t);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(128, 64);
  expectGolden("lit_spheres_per_shader", renderAndPaint(r));
}

TEST_P(SceneGolden, TexturedBox) {
  TestWorld t;
  plainBackground(t, {0.2f, 0.2f, 0.25f});
  t.pointLight({3.0f, 4.0f, 8.0f});
  t.ambientLight({0.3f, 0.3f, 0.3f});
  scene::Material& m = t.material("crate", {1, 1, 1}, {1, 1, 1});
  m.setColorMap(&t.image(16, 16, checker(16, 16, 4, 0xD04020, 0xF0E0A0)));
  auto& place = t.transform(*t.root, {-0.8f, 0.6f, -1.0f}, {3.0f, 3.0f, 3.0f});
  place.setOrientationAxis({1.0f, 1.0f, 0.3f});
  place.setOrientationAngle(0.7f);
  auto box = std::make_unique<geometry::BoxPrimitive>();
  box->setMaterial(0, &m);
  adopt(place, std::move(box), t.world);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(80, 80);
  expectGolden("textured_box", renderAndPaint(r));
}

// The four colour-map modes side by side (the box's own coordinates, the two
// environment mappings, projection from the camera), in the top row sampled
// at the nearest texel (filtering flags 0), in the bottom row filtered (bit 0
// set): an 8 x 8 checker of single texels, magnified about five times.
TEST_P(SceneGolden, ColourMapModesAndFiltering) {
  TestWorld t;
  plainBackground(t, {0.2f, 0.2f, 0.25f});
  t.pointLight({2.0f, 5.0f, 8.0f});
  t.ambientLight({0.35f, 0.35f, 0.35f});
  images::ImageURL& checkers = t.image(8, 8, checker(8, 8, 1, 0x2050C0, 0xF0E0A0));
  const float xs[] = {-4.5f, -1.5f, 1.5f, 4.5f};
  const struct {
    float y;
    int32_t flags;
  } rows[] = {{1.2f, 0}, {-1.6f, 1}};
  for (const auto& row : rows) {
    for (int32_t mode = 0; mode < 4; ++mode) {
      scene::Material& m = t.material("crate", {1, 1, 1}, {1, 1, 1});
      m.setColorMap(&checkers);
      m.setColorMapMode(mode);
      m.setColorMapFilteringFlags(row.flags);
      auto& place = t.transform(*t.root, {xs[mode], row.y, -0.7f}, {1.4f, 1.4f, 1.4f});
      place.setOrientationAxis({1.0f, 1.0f, 0.2f});
      place.setOrientationAngle(0.6f);
      auto box = std::make_unique<geometry::BoxPrimitive>();
      box->setMaterial(0, &m);
      adopt(place, std::move(box), t.world);
    }
  }
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(256, 128);
  const Image picture = renderAndPaint(r);
  const auto opaque = r.mainQueue().opaque();
  ASSERT_EQ(opaque.size(), 8u);
  for (const DrawItem* item : opaque) {
    EXPECT_EQ(item->textures[0].filter,
              item->colorFiltering & 1 ? raster::TextureFilter::Linear : raster::TextureFilter::Nearest);
  }
  expectGolden("colour_map_modes_filtering", picture);
}

// A 32 x 32 checker of single texels on boxes ever farther away: at the
// nearest texel (top row) the far faces are a scatter of the two colours; with
// mip-maps and filtering (filtering flags 3, bottom row) they show the
// colours' average, each triangle at the level of its own texel density.
TEST_P(SceneGolden, MipMapsAtADistance) {
  TestWorld t;
  t.camera->setBack(40.0f);
  plainBackground(t, {0.2f, 0.2f, 0.25f});
  t.pointLight({2.0f, 5.0f, 8.0f});
  t.ambientLight({0.35f, 0.35f, 0.35f});
  images::ImageURL& checkers = t.image(32, 32, checker(32, 32, 1, 0x2050C0, 0xF0E0A0));
  const struct {
    float z;
    float across;  // where on the screen, -1 left to 1 right
  } columns[] = {{-0.5f, -0.7f}, {-4.0f, -0.22f}, {-11.0f, 0.22f}, {-24.0f, 0.62f}};
  const struct {
    float up;  // -1 bottom to 1 top
    int32_t flags;
  } rows[] = {{0.45f, 0}, {-0.5f, 3}};
  for (const auto& row : rows) {
    for (const auto& column : columns) {
      scene::Material& m = t.material("crate", {1, 1, 1}, {1, 1, 1});
      m.setColorMap(&checkers);
      m.setColorMapFilteringFlags(row.flags);
      const float d = 6.0f - column.z;  // from the eye; the view is twice as wide as high
      auto& place =
          t.transform(*t.root, {column.across * d, row.up * d * 0.5f, column.z}, {1.4f, 1.4f, 1.4f});
      place.setOrientationAxis({1.0f, 1.0f, 0.2f});
      place.setOrientationAngle(0.6f);
      auto box = std::make_unique<geometry::BoxPrimitive>();
      box->setMaterial(0, &m);
      adopt(place, std::move(box), t.world);
    }
  }
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(256, 128);
  const Image picture = renderAndPaint(r);
  for (const DrawItem* item : r.mainQueue().opaque())
    EXPECT_EQ(item->textures[0].mipCount, item->colorFiltering & 2 ? 5 : 0);
  expectGolden("mip_maps_distance", picture);
}

// Two floors of tiles receding from the eye, a checker of single texels on
// each tile: read at one mip-map level per triangle (filtering flags 3, left)
// the checker stops at a tile's or a triangle's edge and flat grey begins;
// blended between the two levels around each pixel's level of detail (flags
// 7, right) it fades evenly into the grey.
TEST_P(SceneGolden, MipMapsBlendedBetweenLevels) {
  TestWorld t;
  t.camera->setBack(40.0f);
  // Above the floors, looking down at them a little.
  t.cameraPlace->setPosition({0.0f, 3.0f, 6.0f});
  t.cameraPlace->setOrientationAxis({1.0f, 0.0f, 0.0f});
  t.cameraPlace->setOrientationAngle(-0.55f);
  plainBackground(t, {0.2f, 0.2f, 0.25f});
  t.pointLight({0.0f, 6.0f, 4.0f});
  t.ambientLight({0.45f, 0.45f, 0.45f});
  images::ImageURL& checkers = t.image(32, 32, checker(32, 32, 1, 0x2050C0, 0xF0E0A0));
  for (const auto& floor : {std::pair{-1.4f, 3}, std::pair{1.4f, 7}}) {
    scene::Material& m = t.material("tile", {1, 1, 1}, {1, 1, 1});
    m.setColorMap(&checkers);
    m.setColorMapFilteringFlags(floor.second);
    for (int i = 0; i < 12; ++i) {
      // A flat box from z to z + 3; its upper side shows the whole texture.
      auto& place = t.transform(*t.root, {floor.first, -1.2f, 1.0f - 3.0f * static_cast<float>(i)},
                                {2.5f, 0.05f, 3.0f});
      auto box = std::make_unique<geometry::BoxPrimitive>();
      box->setMaterial(0, &m);
      adopt(place, std::move(box), t.world);
    }
  }
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(256, 128);
  const Image picture = renderAndPaint(r);
  for (const DrawItem* item : r.mainQueue().opaque()) {
    EXPECT_EQ(item->textures[0].mipCount, 5);
    EXPECT_EQ(item->textures[0].mipFilter,
              item->colorFiltering == 7 ? raster::TextureFilter::Linear : raster::TextureFilter::Nearest);
  }
  expectGolden("mip_maps_blended", picture);
}

TEST_P(SceneGolden, FogCullsBeyondFullFog) {
  TestWorld t(2.0f);
  t.camera->setBack(40.0f);
  // A covering background in full fog is cleared to the fog colour, so the
  // culled ball is indistinguishable from what it would have looked like.
  plainBackground(t, {0.0f, 0.0f, 0.0f});
  t.camera->setEnvEffectNear(3.0f);
  t.camera->setEnvEffectFar(14.0f);
  auto fog = std::make_unique<scene::Fog>();
  fog->setColor({0.55f, 0.6f, 0.7f});
  fog->setNearLevel(0.0f);
  fog->setFarLevel(1.0f);
  adopt(*t.root, std::move(fog), t.world);
  t.pointLight({-3.0f, 3.0f, 4.0f});
  t.ambientLight({0.2f, 0.2f, 0.2f});
  scene::Material& m = t.material("ball", {0.9f, 0.6f, 0.1f}, {0.9f, 0.6f, 0.1f});
  // In front of the fog, half into it, almost fogged, and wholly beyond the
  // full fog (culled: it would otherwise show as fog colour).
  t.sphere(*t.root, &m, {-3.0f, 0.0f, -2.0f}, 0.9f);
  t.sphere(*t.root, &m, {-0.5f, 0.0f, -6.0f}, 0.9f);
  t.sphere(*t.root, &m, {2.5f, 0.0f, -10.0f}, 0.9f);
  t.sphere(*t.root, &m, {5.5f, 0.0f, -16.0f}, 0.9f);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(96, 48);
  const Image picture = renderAndPaint(r);
  EXPECT_EQ(r.mainQueue().size(), 3u);
  expectGolden("fog_far_culling", picture);
}

TEST_P(SceneGolden, TransparentInDepthOrder) {
  TestWorld t;
  // Queued near to far: the flush must still draw them far to near.
  transparentBalls(t);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(80, 60);
  const Image picture = renderAndPaint(r);
  EXPECT_EQ(r.mainQueue().transparent().size(), 3u);
  EXPECT_EQ(r.mainQueue().opaque().size(), 1u);
  expectGolden("transparent_depth_order", picture);
}

// A cage of see-through bars (a double-sided box whose colour map is clear
// between the bars) around a half-transparent red sign. The cage's middle is
// farther than the sign's, so it is drawn first, and its own near faces before
// some of its far ones: the sign and the far bars show through the gaps only
// because clear texels write no depth.
TEST_P(SceneGolden, CutOutTextureHidesNothingBehindIt) {
  TestWorld t;
  cutOutCage(t);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(96, 64);
  const Image picture = renderAndPaint(r);
  ASSERT_EQ(r.mainQueue().transparent().size(), 2u);
  expectGolden("cut_out_texture", picture);
}

// Four dark balls with the same reflection map and specular colours white,
// #808080, #404040 and black, left to right: the reflection dims with the
// specular colour and is gone on the last ball.
TEST_P(SceneGolden, ReflectionTintBySpecularColour) {
  TestWorld t;
  plainBackground(t, {0.1f, 0.12f, 0.18f});
  t.pointLight({-5.0f, 5.0f, 6.0f});
  t.ambientLight({0.15f, 0.15f, 0.15f});
  images::ImageURL& sky = t.image(16, 16, checker(16, 16, 4, 0xF0F0F0, 0x3060C0), "sky");
  const float greys[] = {1.0f, 128 / 255.0f, 64 / 255.0f, 0.0f};
  const float xs[] = {-3.9f, -1.3f, 1.3f, 3.9f};
  for (int i = 0; i < 4; ++i) {
    scene::Material& m = t.material("ball", {0.25f, 0.1f, 0.08f}, {0.25f, 0.1f, 0.08f});
    m.setSpecularColor({greys[i], greys[i], greys[i]});
    m.setReflectionMap(&sky);
    t.sphere(*t.root, &m, {xs[i], 0.0f, 0.0f}, 1.15f);
  }
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(128, 64);
  expectGolden("reflection_tint", renderAndPaint(r));
}

TEST_P(SceneGolden, LevelOfDetailSwitching) {
  for (const float distance : {4.0f, 16.0f}) {
    TestWorld t(distance);
    t.camera->setBack(40.0f);
    plainBackground(t, {0.1f, 0.1f, 0.1f});
    t.pointLight({-3.0f, 3.0f, 20.0f});
    t.ambientLight({0.2f, 0.2f, 0.2f});
    auto lod = std::make_unique<scene::LODGeneralTransform>();
    // Large on the screen (the node's projected size is 35 at distance 4, 9
    // at 16): the fine red sphere; small: the coarse blue box.
    lod->addRange(20.0f, 1.0e9f, true);
    lod->addRange(0.0f, 20.0f, true);
    auto& node = adopt(*t.root, std::move(lod), t.world);
    scene::Material& fine = t.material("fine", {0.9f, 0.2f, 0.2f}, {0.9f, 0.2f, 0.2f});
    scene::Material& coarse = t.material("coarse", {0.2f, 0.3f, 0.9f}, {0.2f, 0.3f, 0.9f});
    t.sphere(node, &fine, {}, 1.2f, 24, 16);
    auto& place = t.transform(node, {0.0f, 0.0f, -1.0f}, {2.0f, 2.0f, 2.0f});
    auto box = std::make_unique<geometry::BoxPrimitive>();
    box->setMaterial(0, &coarse);
    adopt(place, std::move(box), t.world);
    SoftwareRenderer r(&t.world);
    r.setRasterThreads(GetParam());
    r.setSize(48, 48);
    const Image picture = renderAndPaint(r);
    ASSERT_EQ(r.mainQueue().size(), 1u);
    EXPECT_EQ(r.mainQueue().opaque()[0]->material, distance < 10.0f ? &fine : &coarse);
    expectGolden(distance < 10.0f ? "lod_near" : "lod_far", picture);
  }
}

// --- Backgrounds --------------------------------------------------------------

// A small lit scene in front of whatever background a test sets.
void foreground(TestWorld& t) {
  t.pointLight({-3.0f, 3.0f, 6.0f});
  t.ambientLight({0.2f, 0.2f, 0.2f});
  scene::Material& m = t.material("ball", {0.9f, 0.8f, 0.2f}, {0.9f, 0.8f, 0.2f});
  t.sphere(*t.root, &m, {}, 1.5f);
}

scene::GroupNode& backgroundRoot(TestWorld& t) {
  auto bg = std::make_unique<scene::GroupNode>();
  bg->attach(&t.world);
  scene::GroupNode& ref = *bg;
  t.world.setBackgroundRoot(std::move(bg));
  return ref;
}

TEST_P(SceneGolden, BackgroundClear) {
  TestWorld t;
  foreground(t);
  scene::GroupNode& bg = backgroundRoot(t);
  scene::Material& m = t.material("BackgroundMaterial", {0.0f, 0.0f, 0.0f}, {0.2f, 0.4f, 0.6f});
  auto sky = std::make_unique<geometry::BoxPrimitive>();
  sky->setMaterial(0, &m);
  adopt(bg, std::move(sky), t.world);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(48, 32);
  const Image picture = renderAndPaint(r, 0xFF00FF);
  EXPECT_EQ(r.backgroundMode(), BackgroundMode::clear);
  expectGolden("background_clear", picture);
}

TEST_P(SceneGolden, BackgroundBackdrop) {
  TestWorld t;
  foreground(t);
  scene::GroupNode& bg = backgroundRoot(t);
  // Screen-mapped: the colour map in mode 3 fills the view.
  scene::Material& m = t.material("BackgroundMaterial", {1, 1, 1}, {1, 1, 1});
  m.setColorMap(&t.image(8, 4, checker(8, 4, 2, 0x204080, 0x80C0F0)));
  m.setColorMapMode(3);
  auto sky = std::make_unique<geometry::BoxPrimitive>();
  sky->setMaterial(0, &m);
  adopt(bg, std::move(sky), t.world);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(48, 32);
  const Image picture = renderAndPaint(r, 0xFF00FF);
  EXPECT_EQ(r.backgroundMode(), BackgroundMode::backdrop);
  expectGolden("background_backdrop", picture);
}

TEST_P(SceneGolden, BackgroundScene) {
  TestWorld t;
  foreground(t);
  // The camera turned a little to the left: the background turns with it.
  t.cameraPlace->setOrientationAngle(0.4f);
  scene::GroupNode& bg = backgroundRoot(t);
  // A textured sky sphere around the eye, seen from inside.
  scene::Material& m = t.material("BackgroundMaterial", {1, 1, 1}, {1, 1, 1});
  m.setColorMap(&t.image(16, 8, checker(16, 8, 2, 0x305020, 0x90D0FF)));
  m.setDoubleSided(true);
  auto& tilt = t.transform(bg, {}, {5.0f, 5.0f, 5.0f});
  tilt.setOrientationAxis({1.0f, 0.0f, 0.0f});
  tilt.setOrientationAngle(-std::numbers::pi_v<float> / 2.0f);
  auto sky = std::make_unique<geometry::SpherePrimitive>();
  sky->setCounts(16, 8);
  sky->setMaterial(0, &m);
  adopt(tilt, std::move(sky), t.world);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(48, 32);
  const Image picture = renderAndPaint(r, 0xFF00FF);
  EXPECT_EQ(r.backgroundMode(), BackgroundMode::scene);
  expectGolden("background_scene", picture);
}

// --- Antialiasing and dithering ----------------------------------------------

void shadedBall(TestWorld& t) {
  plainBackground(t, {0.05f, 0.05f, 0.1f});
  t.pointLight({-4.0f, 4.0f, 6.0f});
  t.ambientLight({0.1f, 0.1f, 0.1f});
  scene::Material& m = t.material("ball", {0.3f, 0.7f, 0.9f}, {0.3f, 0.7f, 0.9f});
  m.setSpecularColor({1, 1, 1});
  m.setShininess(0.4f);
  m.setShininessStrength(0.8f);
  t.sphere(*t.root, &m, {}, 2.2f, 16, 10);
}

TEST_P(SceneGolden, Antialiased) {
  TestWorld t;
  shadedBall(t);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(40, 32);
  r.setAntialiased(true);
  const Image picture = renderAndPaint(r);
  EXPECT_EQ(r.frameBuffer().bufferWidth(), 80);
  EXPECT_EQ(r.width(), 40);
  expectGolden("antialiased", picture);
}

TEST_P(SceneGolden, DitheredPerScreenDepth) {
  for (const int depth : {16, 8}) {
    ScreenDepth screen(depth);
    TestWorld t;
    shadedBall(t);
    SoftwareRenderer r(&t.world);
    r.setRasterThreads(GetParam());
    r.setSize(40, 32);
    const Image picture = renderAndPaint(r);
    EXPECT_TRUE(r.frameBuffer().isDithered());
    expectGolden(depth == 16 ? "dithered_16" : "dithered_8", picture);
  }
}

TEST_P(SceneGolden, AntialiasedAndDithered) {
  ScreenDepth screen(16);
  TestWorld t;
  shadedBall(t);
  SoftwareRenderer r(&t.world);
  r.setRasterThreads(GetParam());
  r.setSize(40, 32);
  r.setAntialiased(true);
  expectGolden("antialiased_dithered_16", renderAndPaint(r));
}

}  // namespace
}  // namespace kwm::renderer::test
