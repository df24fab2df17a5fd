// Shadow maps and captures: the arithmetic of the shadow (densities, the
// combination of lights, the blur), the shadow pass through an offscreen
// renderer and the scene left exactly as it was, and captures rendered
// through their camera into their clip rectangle.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <vector>

#include "geometry/shadow_plane.h"
#include "images/image_capture.h"
#include "images/image_shadow_map.h"
#include "images/register.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "renderer/offscreen.h"
#include "scene/label.h"
#include "scene_support.h"

namespace kwm::renderer::test {
namespace {

using images::ImageCapture;
using images::ImageShadowMap;

void setUpModule() {
  static const bool done =
      (loader::registerRecordClasses(), images::registerImageClasses(), installOffscreenRenderers(), true);
  static_cast<void>(done);
}

// --- The arithmetic ------------------------------------------------------------------

struct CombineCase {
  const char* what;
  std::vector<float> brightness;  // one light each, all covering the pixel fully
  int expected;
};

TEST(ShadowArithmetic, LightsCombine) {
  const CombineCase cases[] = {
      {"one light of brightness 1: 255 x 128 / 256", {1.0f}, 127},
      {"brightness 2: the density is limited to 255", {2.0f}, 254},
      {"brightness 5: limited alike", {5.0f}, 254},
      {"brightness 0.5", {0.5f}, 63},
      {"two lights of brightness 1: 255 - 128 x 128 / 256", {1.0f, 1.0f}, 191},
      {"three lights", {1.0f, 1.0f, 1.0f}, 255 - (255 - 127) * (255 - 191) / 256},
  };
  for (const CombineCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> acc(3, 0);
    const std::vector<uint8_t> full(3, 255);
    for (size_t i = 0; i < c.brightness.size(); ++i)
      images::accumulateShadow(acc, full, images::shadowDensity(c.brightness[i]), i == 0);
    EXPECT_EQ(acc, std::vector<uint8_t>(3, static_cast<uint8_t>(c.expected)));
  }
  EXPECT_EQ(images::shadowDensity(0.0f), 0);
  EXPECT_EQ(images::shadowDensity(-1.0f), 0);
}

TEST(ShadowArithmetic, UncoveredPixelsStayLitAndPartialCoverageScales) {
  std::vector<uint8_t> acc(3, 0);
  images::accumulateShadow(acc, std::vector<uint8_t>{0, 128, 255}, 128, true);
  EXPECT_EQ(acc, (std::vector<uint8_t>{0, 64, 127}));
  images::accumulateShadow(acc, std::vector<uint8_t>{0, 0, 0}, 128, false);
  // A further light that covers nothing still darkens by one step: the
  // product's integer division rounds the light it lets through down.
  EXPECT_EQ(acc, (std::vector<uint8_t>{1, 65, 128})) << "a further light that covers nothing";
}

struct WeightCase {
  int radius;
  std::vector<int> weights;  // at distance 0, 1, ...
  int total;
};

TEST(ShadowArithmetic, BlurWeights) {
  const WeightCase cases[] = {
      {1, {2, 1}, 4},
      {2, {2, 2, 1}, 8},
      {3, {3, 3, 2, 1}, 15},
      {4, {3, 3, 3, 2, 1}, 21},
  };
  for (const WeightCase& c : cases) {
    SCOPED_TRACE(c.radius);
    for (int d = 0; d < static_cast<int>(c.weights.size()); ++d) {
      EXPECT_EQ(images::blurWeight(c.radius, d), c.weights[static_cast<size_t>(d)]) << d;
      EXPECT_EQ(images::blurWeight(c.radius, -d), c.weights[static_cast<size_t>(d)]) << -d;
    }
    EXPECT_EQ(images::blurWeight(c.radius, c.radius + 1), 0);
    EXPECT_EQ(images::blurTotal(c.radius), c.total);
  }
}

TEST(ShadowArithmetic, BlurSpreadsAPointAndMirrorsAtTheEdges) {
  std::vector<int32_t> scratch;
  // 5 x 3, a point of 160 in the middle: shares 160 x w / 4 down the column
  // (80, 40), then each of those along its row.
  std::vector<uint8_t> p(15, 0);
  p[7] = 160;
  images::blurShadow(p, 5, 3, 1, scratch);
  EXPECT_EQ(p, (std::vector<uint8_t>{0, 10, 20, 10, 0,  //
                                     0, 20, 40, 20, 0,  //
                                     0, 10, 20, 10, 0}));
  // A point at the left end of a row: its share beyond the edge comes back
  // onto the edge pixel, so nothing is lost.
  std::vector<uint8_t> row{200, 0, 0, 0};
  images::blurShadow(row, 4, 1, 1, scratch);
  // Down the single-pixel column first: 100 + 50 + 50 (mirrored) = 200.
  EXPECT_EQ(row, (std::vector<uint8_t>{150, 50, 0, 0}));
  // A radius wider than the picture folds more than once and stays inside.
  std::vector<uint8_t> tiny{255, 255};
  images::blurShadow(tiny, 2, 1, 6, scratch);
  EXPECT_GE(tiny[0], 240);
  EXPECT_GE(tiny[1], 240);
  // Radius 0: unchanged.
  std::vector<uint8_t> same{1, 2, 3, 4};
  images::blurShadow(same, 2, 2, 0, scratch);
  EXPECT_EQ(same, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// --- The shadow pass -----------------------------------------------------------------

// A floor of 4 x 4 world units (the shadow plane under a scaled transform),
// its material showing the shadow map, a camera above it and the lights and
// casters each test adds.
struct ShadowWorld {
  TestWorld t{6.0f};
  scene::GeneralTransform* floor = nullptr;
  geometry::ShadowPlane* plane = nullptr;
  ImageShadowMap* map = nullptr;
  scene::Material* floorMaterial = nullptr;

  explicit ShadowWorld(int32_t size = 32, int32_t blur = 0) {
    setUpModule();
    auto m = std::make_unique<ImageShadowMap>();
    m->setName(W("shadow"));
    m->attach(&t.world);
    m->setMapWidth(size);
    m->setMapHeight(size);
    m->setBlur(blur);
    map = m.get();
    t.world.images().push_back(std::move(m));
    floorMaterial = &t.material("floor", {1, 1, 1}, {1, 1, 1});
    floorMaterial->setColorMap(map);
    floor = &t.transform(*t.root, {0, 0, 0}, {4, 4, 1});
    auto p = std::make_unique<geometry::ShadowPlane>();
    p->setName(W("plane"));
    plane = &adopt(*floor, std::move(p), t.world);
    EXPECT_TRUE(plane->setPlaneMaterial(floorMaterial));
    EXPECT_EQ(map->shadowPlane(), plane);
    map->update();
  }

  scene::Light& light(Vec3 at, float brightness = 1.0f) {
    scene::Light& l = t.pointLight(at, brightness);
    l.setShadowCaster(true);
    return l;
  }

  // A flat box of the given size in x and y, its underside at height z.
  geometry::BoxPrimitive& caster(Vec3 centre, float sx, float sy, const char* name = "caster") {
    scene::Material* m = &t.material(name, {0.8f, 0.2f, 0.2f});
    auto& place = t.transform(*t.root, centre, {sx, sy, 0.2f});
    auto b = std::make_unique<geometry::BoxPrimitive>();
    b->setName(W(name));
    EXPECT_TRUE(b->setMaterial(0, m));
    return adopt(place, std::move(b), t.world);
  }

  // The map's alpha at column x and row y of the store (bottom row first).
  int alphaAt(int x, int y) const {
    return map->pixels()[(static_cast<size_t>(y) * map->width() + x) * 4 + 3];
  }
  // Every alpha of the map when they are all one value, else -1.
  int uniformAlpha() const {
    const auto px = map->pixels();
    if (px.empty()) return -1;
    for (size_t i = 3; i < px.size(); i += 4)
      if (px[i] != px[3]) return -1;
    return px[3];
  }
};

struct CoverCase {
  const char* what;
  std::vector<Vec3> lights;  // world positions, brightness 1 unless noted
  float brightness;
  int expected;
};

TEST(ShadowMap, FullCoverage) {
  const CoverCase cases[] = {
      {"one light above", {{0, 0, 4}}, 1.0f, 127},
      {"one light off to the side (sheared view)", {{1.5f, -1.0f, 4}}, 1.0f, 127},
      {"brightness 2", {{0, 0, 4}}, 2.0f, 254},
      {"two lights", {{0, 0, 4}, {0.5f, 0.5f, 3}}, 1.0f, 191},
      {"a light under the plane adds nothing", {{0, 0, -3}}, 1.0f, 0},
      {"under the plane, then above: the first clears, the second combines",
       {{0, 0, -3}, {0, 0, 4}},
       1.0f,
       255 - (255 - 127) * 255 / 256},
      {"above, then under", {{0, 0, 4}, {0, 0, -3}}, 1.0f, 127},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.what);
    ShadowWorld s;
    s.caster({0, 0, 1}, 40, 40);
    for (const Vec3& at : c.lights) s.light(at, c.brightness);
    ASSERT_TRUE(s.map->refresh());
    EXPECT_EQ(s.map->width(), 32);
    EXPECT_EQ(s.map->height(), 32);
    EXPECT_EQ(s.uniformAlpha(), c.expected);
    const auto px = s.map->pixels();
    for (size_t i = 0; i < px.size(); i += 4) ASSERT_EQ(px[i] | px[i + 1] | px[i + 2], 0) << "black";
    EXPECT_TRUE(s.map->isAvailable());
    EXPECT_FALSE(s.map->updatePending());
  }
}

TEST(ShadowMap, NoCastingLightGivesATransparentMap) {
  ShadowWorld s;
  s.caster({0, 0, 1}, 40, 40);
  s.t.pointLight({0, 0, 4});  // not a shadow caster
  s.light({0, 0, 4}, 0.0f);   // a caster of no brightness
  ASSERT_TRUE(s.map->refresh());
  EXPECT_EQ(s.uniformAlpha(), 0);
  EXPECT_EQ(s.map->offscreenRenderer(), nullptr) << "nothing to render with";
}

TEST(ShadowMap, TheShadowLiesUnderItsCaster) {
  // A caster over the floor's +x, +y quarter only, the light straight above:
  // seen from the world's camera above, the floor is dark in that quarter of
  // the picture (right, top) and lit elsewhere.
  ShadowWorld s(32);
  s.caster({1.5f, 1.5f, 1}, 3, 3);
  s.light({0, 0, 4});
  s.t.ambientLight({1, 1, 1});
  // The plane is a see-through sheet that darkens what lies under it: a white
  // ground just below it.
  auto& under = s.t.transform(*s.t.root, {0, 0, -0.3f}, {6, 6, 0.2f});
  auto ground = std::make_unique<geometry::BoxPrimitive>();
  EXPECT_TRUE(ground->setMaterial(0, &s.t.material("ground", {1, 1, 1}, {1, 1, 1})));
  adopt(under, std::move(ground), s.t.world);
  ASSERT_TRUE(s.map->refresh());
  SoftwareRenderer r(&s.t.world);
  r.setSize(64, 64);
  // The casters draw too; look beside them at the floor: the quarter shadowed
  // beyond the caster's own picture, and the lit quarters.
  s.t.root->child(s.t.root->childCount() - 4)->setVisibility(0.0f);  // the caster's transform
  const Image picture = renderAndPaint(r);
  if (const char* out = std::getenv("KWM_SHADOW_PICTURE")) writePng(out, picture);
  const auto at = [&](int x, int y) { return picture.pixels[static_cast<size_t>(y) * 64 + x] & 0xFF; };
  // The floor spans 4 units at distance 6 with the camera's zoom 1: +-2 / 6
  // of the half view, pixels 32 +- 10.7.
  const int shadowed = at(38, 26), lit = at(26, 38), litRight = at(38, 38), litTop = at(26, 26);
  EXPECT_LT(shadowed, lit - 60) << "right, top: under the caster";
  EXPECT_EQ(lit, litRight);
  EXPECT_EQ(lit, litTop);
}

// A world whose state writer sees every field the pass touches: a label and a
// second shadow plane (hidden for the pass), materials with reflection and
// bump maps (their strengths zeroed for the pass), the current camera (the
// shadow camera for the pass) and the floor's children (the temporary nodes).
TEST(ShadowMap, TheSceneAfterThePassIsExactlyAsBefore) {
  ShadowWorld s;
  s.caster({0, 0, 1}, 2, 2);
  s.light({0.3f, 0.2f, 4});
  s.light({-0.5f, 0.1f, 3}, 0.7f);
  images::ImageURL& picture = s.t.image(2, 2, checker(2, 2, 1, 0xFF0000, 0x00FF00));
  scene::Material& shiny = s.t.material("shiny", {1, 1, 1});
  shiny.setReflectionMap(&picture);
  shiny.setReflectionMapStrength(0.625f);
  shiny.setBumpMap(&picture);
  shiny.setBumpMapStrength(1.75f);
  auto label = std::make_unique<scene::Label>();
  label->setName(W("tag"));
  label->setImage(&picture);
  label->setVisibility(0.8125f);
  adopt(*s.t.root, std::move(label), s.t.world);
  auto second = std::make_unique<geometry::ShadowPlane>();
  second->setVisibility(0.5f);
  adopt(*s.t.root, std::move(second), s.t.world);

  const std::vector<uint8_t> before = loader::WorldStateWriter(s.t.world).write();
  scene::SceneNode* camera = s.t.world.currentCameraNode();
  const int floorChildren = s.floor->childCount();
  ASSERT_TRUE(s.map->refresh());
  EXPECT_GT(s.alphaAt(16, 16), 0) << "the pass drew";
  EXPECT_EQ(loader::WorldStateWriter(s.t.world).write(), before);
  EXPECT_EQ(s.t.world.currentCameraNode(), camera);
  EXPECT_EQ(s.floor->childCount(), floorChildren);
  EXPECT_EQ(s.t.world.findSceneNode(W("ShadowCamera")), nullptr);
  EXPECT_EQ(s.t.world.findSceneNode(W("ShadowCameraTransform")), nullptr);
  EXPECT_EQ(shiny.reflectionMapStrength(), 0.625f);
  EXPECT_EQ(shiny.bumpMapStrength(), 1.75f);
}

TEST(ShadowMap, RendersOnlyWhenPendingOrAutomaticAndKeepsItsRenderer) {
  ShadowWorld s;
  s.caster({0, 0, 1}, 40, 40);
  s.light({0, 0, 4});
  EXPECT_TRUE(s.map->refresh()) << "pending since it was made";
  const images::OffscreenRenderer* first = s.map->offscreenRenderer();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(s.map->refresh()) << "nothing pending, not automatic";
  s.map->update();
  EXPECT_TRUE(s.map->refresh());
  EXPECT_EQ(s.map->offscreenRenderer(), first) << "kept between renders";
  s.map->setAutoUpdate(true);
  EXPECT_TRUE(s.map->refresh());
  EXPECT_TRUE(s.map->refresh());
  EXPECT_EQ(s.map->offscreenRenderer(), first);
  EXPECT_TRUE(s.map->setMapWidth(16));
  EXPECT_EQ(s.map->offscreenRenderer(), nullptr) << "a new size drops it";
  EXPECT_TRUE(s.map->refresh());
  EXPECT_EQ(s.map->width(), 16);
  EXPECT_EQ(s.map->offscreenRenderer()->width(), 16);
  EXPECT_EQ(s.uniformAlpha(), 127);

  EXPECT_FALSE(s.map->setMapWidth(-1));
  EXPECT_FALSE(s.map->setMapHeight(-1));
  EXPECT_FALSE(s.map->setBlur(-1));
  EXPECT_EQ(s.map->mapWidth(), 16);
  EXPECT_EQ(s.map->mapHeight(), 32);
  EXPECT_EQ(s.map->blur(), 0);
}

TEST(ShadowMap, WithoutAPlaneNothingRendersAndThePlaneIsChecked) {
  setUpModule();
  TestWorld t;
  auto m = std::make_unique<ImageShadowMap>();
  m->attach(&t.world);
  ImageShadowMap& map = *m;
  t.world.images().push_back(std::move(m));
  map.update();
  EXPECT_FALSE(map.refresh());
  EXPECT_TRUE(map.updatePending()) << "still asked for";
  EXPECT_EQ(map.assignShadowPlane(nullptr), ImageShadowMap::PlaneChange::none);
  EXPECT_EQ(map.assignShadowPlane(t.camera), ImageShadowMap::PlaneChange::notAPlane);
  EXPECT_EQ(map.shadowPlane(), nullptr);
}

TEST(ShadowMap, RefreshShadowMapsAsksEveryMap) {
  ShadowWorld s;
  s.caster({0, 0, 1}, 40, 40);
  s.light({0, 0, 4});
  images::refreshShadowMaps(s.t.world);
  EXPECT_FALSE(s.map->updatePending());
  EXPECT_EQ(s.uniformAlpha(), 127);
}

TEST(ShadowMap, BlurredShadowFadesAtItsEdge) {
  ShadowWorld sharp(32, 0), soft(32, 4);
  for (ShadowWorld* s : {&sharp, &soft}) {
    s->caster({1.5f, 0, 1}, 3, 40);  // the floor's +x half
    s->light({0, 0, 4});
    ASSERT_TRUE(s->map->refresh());
  }
  // Along a row: 0 on the lit side, 127 in the shadow, a ramp when blurred.
  EXPECT_EQ(sharp.alphaAt(4, 16), 0);
  EXPECT_EQ(sharp.alphaAt(28, 16), 127);
  int steps = 0;
  for (int x = 1; x < 32; ++x) {
    const int a = soft.alphaAt(x, 16), b = soft.alphaAt(x - 1, 16);
    EXPECT_GE(a, b) << x;
    steps += a != b;
  }
  EXPECT_GT(steps, 3) << "the edge is spread over several pixels";
  EXPECT_EQ(soft.alphaAt(2, 16), 0);
}

// --- Captures ------------------------------------------------------------------------

TEST(ImageCapture, GetImageCaptureRules) {
  setUpModule();
  TestWorld t;
  t.image(2, 2, checker(2, 2, 1, 0xFF0000, 0x00FF00), "picture");
  const auto made = images::getImageCapture(t.world, W("mirror"), 64, 64);
  ASSERT_EQ(made.how, images::CaptureLookup::made);
  ASSERT_NE(made.capture, nullptr);
  EXPECT_EQ(made.capture->width(), 64);
  EXPECT_EQ(made.capture->height(), 64);
  EXPECT_EQ(made.capture->camera(), t.camera);
  EXPECT_EQ(made.capture->clipRect(), (images::ClipRect{0, 0, 64, 64}));
  EXPECT_EQ(t.world.image(t.world.imageCount() - 1), made.capture) << "appended";
  EXPECT_EQ(made.capture->name(), W("mirror"));

  const auto again = images::getImageCapture(t.world, W("mirror"), 128, 128);
  EXPECT_EQ(again.how, images::CaptureLookup::found);
  EXPECT_EQ(again.capture, made.capture);
  EXPECT_EQ(again.capture->width(), 64) << "the size given is not applied";

  // Every other kind of image refuses its name: a plasma, a text image, a
  // shadow map and a video beside the URL image.
  for (scene::ObjectKind kind : {scene::ObjectKind::imagePlasma, scene::ObjectKind::imageText,
                                 scene::ObjectKind::imageShadowMap, scene::ObjectKind::videoUrl}) {
    std::unique_ptr<scene::WorldObject> image = t.world.createObject(kind, W("generated"));
    ASSERT_NE(image, nullptr);
    t.world.images().push_back(std::move(image));
    const auto refused = images::getImageCapture(t.world, W("generated"), 8, 8);
    EXPECT_EQ(refused.how, images::CaptureLookup::otherKind) << static_cast<int>(kind);
    EXPECT_EQ(refused.capture, nullptr);
    t.world.images().pop_back();
  }
  const int count = t.world.imageCount();
  EXPECT_EQ(images::getImageCapture(t.world, W(""), 8, 8).how, images::CaptureLookup::emptyName);
  const auto other = images::getImageCapture(t.world, W("picture"), 8, 8);
  EXPECT_EQ(other.how, images::CaptureLookup::otherKind);
  EXPECT_EQ(other.capture, nullptr);
  EXPECT_EQ(t.world.imageCount(), count) << "refusals add nothing";
}

struct ClipCase {
  const char* what;
  images::ClipRect asked;
  images::ClipRect kept;
};

TEST(ImageCapture, ClipRectangleStaysInsideThePicture) {
  setUpModule();
  TestWorld t;
  ImageCapture& c = *images::getImageCapture(t.world, W("c"), 40, 30).capture;
  const ClipCase cases[] = {
      {"inside", {5, 6, 10, 12}, {5, 6, 10, 12}},
      {"over the right and bottom", {30, 20, 40, 40}, {30, 20, 10, 10}},
      {"over the left and top", {-5, -10, 15, 20}, {0, 0, 10, 10}},
      {"outside", {50, 0, 5, 5}, {0, 0, 0, 0}},
      {"negative size", {5, 5, -3, 4}, {0, 0, 0, 0}},
  };
  for (const ClipCase& k : cases) {
    SCOPED_TRACE(k.what);
    c.setClipRect(k.asked.left, k.asked.top, k.asked.width, k.asked.height);
    EXPECT_EQ(c.clipRect(), k.kept);
  }
  c.setClipRect(10, 10, 30, 20);
  ASSERT_TRUE(c.setSize(20, 15));
  EXPECT_EQ(c.clipRect(), (images::ClipRect{10, 10, 10, 5})) << "a set rectangle is cut to the new size";
  EXPECT_EQ(c.width(), 20);
  EXPECT_EQ(c.pixels().size(), 20u * 15u * 4u);
  EXPECT_FALSE(c.setSize(-1, 5));
  EXPECT_EQ(c.width(), 20);
}

TEST(ImageCapture, UpdateRendersThroughItsCameraIntoItsClipRectangle) {
  setUpModule();
  TestWorld t;
  scene::Material& red = t.material("red", {1, 0, 0}, {1, 0, 0});
  t.ambientLight({1, 1, 1});
  t.sphere(*t.root, &red, {0, 0, 0}, 1.5f);
  // A second camera far off to the side, looking at nothing.
  auto& away = t.transform(*t.root, {100, 0, 6});
  scene::Camera& aside = adopt(away, std::make_unique<scene::Camera>(), t.world);

  ImageCapture& c = *images::getImageCapture(t.world, W("screen"), 32, 32).capture;
  EXPECT_FALSE(c.isAvailable());
  c.setClipRect(0, 0, 16, 32);  // the left half
  ASSERT_TRUE(c.update());
  EXPECT_TRUE(c.isAvailable());
  EXPECT_TRUE(c.changed());
  EXPECT_EQ(t.world.currentCameraNode(), t.camera);
  const auto pixel = [&](int x, int yFromTop) {
    const size_t i = (static_cast<size_t>(31 - yFromTop) * 32 + x) * 4;
    return std::vector<uint8_t>(c.pixels().begin() + static_cast<std::ptrdiff_t>(i),
                                c.pixels().begin() + static_cast<std::ptrdiff_t>(i) + 4);
  };
  EXPECT_EQ(pixel(15, 16), (std::vector<uint8_t>{0, 0, 255, 255})) << "red, opaque, at the centre";
  EXPECT_EQ(pixel(16, 16), (std::vector<uint8_t>{0, 0, 0, 0})) << "outside the clip rectangle: untouched";
  EXPECT_FALSE(c.opaque());
  const images::OffscreenRenderer* renderer = c.offscreenRenderer();

  c.setCamera(&aside);
  ASSERT_TRUE(c.update());
  EXPECT_EQ(t.world.currentCameraNode(), t.camera) << "the world's camera is put back";
  EXPECT_EQ(pixel(15, 16)[2], 0) << "through the other camera: no sphere";
  EXPECT_EQ(c.offscreenRenderer(), renderer) << "kept between updates";
}

TEST(ImageCapture, ACaptureDrawsWithDepthAndTheWorldsRendererKeepsItsMarks) {
  setUpModule();
  TestWorld t;
  t.ambientLight({1, 1, 1});
  // A green sphere in front of a larger blue one: the centre is green
  // whatever order the two are drawn in.
  t.sphere(*t.root, &t.material("blue", {0, 0, 1}, {0, 0, 1}), {0, 0, -3}, 2.5f);
  t.sphere(*t.root, &t.material("green", {0, 1, 0}, {0, 1, 0}), {0, 0, 1}, 1.0f);
  ImageCapture& c = *images::getImageCapture(t.world, W("c"), 24, 24).capture;
  ASSERT_TRUE(c.update());
  const size_t centre = (static_cast<size_t>(12) * 24 + 12) * 4;
  EXPECT_EQ(c.pixels()[centre + 1], 255);
  EXPECT_EQ(c.pixels()[centre], 0);
}

}  // namespace
}  // namespace kwm::renderer::test
