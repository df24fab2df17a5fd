/*
 * Checks the material on its own, without payloads: defaults, clamping, texture matrices, change
 * counters and its links to images. Setters do more than store a value, since they also limit it,
 * rebuild a matrix or step the counters that cover the field, and the tests read those effects
 * back through getters. Most tests use a fresh material, but the counter test runs its steps in
 * order on a single one. The last two tests cover which images a map accepts, what happens when an
 * image is destroyed, and how changed pixels mark the materials of a world.
 */
#include "scene/material.h"

#include <gtest/gtest.h>

#include "content_test_support.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

using content::TestImage;

TEST(MaterialTest, ANewMaterialHasTheDocumentedDefaults) {
  const Material m;
  EXPECT_EQ(m.diffuseColor(), ColorRGB{});
  EXPECT_EQ(m.shininess(), 0.0f);
  EXPECT_EQ(m.specularPower(), 1.0f);
  EXPECT_EQ(m.opacity(), 1.0f);
  EXPECT_EQ(m.opacityFalloff(), 0.0f);
  EXPECT_EQ(m.filterLevel(), 0.5f);
  EXPECT_EQ(m.sharpEdgeCreaseAngle(), 60.0f);
  EXPECT_EQ(m.shader(), 1);
  EXPECT_EQ(m.reflectionMapMode(), 1);
  EXPECT_EQ(m.colorMapMode(), 0);
  EXPECT_EQ(m.colorMapStrength(), 1.0f);
  EXPECT_EQ(m.opacityMapStrength(), 0.0f);
  EXPECT_EQ(m.reflectionMapStrength(), 1.0f);
  EXPECT_EQ(m.bumpMapStrength(), 1.0f);
  EXPECT_EQ(m.colorTransform(), TextureTransform{});
  // Identity is judged by the matrix's flags, not by comparing its elements, so an untouched
  // transform has to carry exactly these flags.
  EXPECT_EQ(m.colorTextureMatrix().flags(), Matrix4::kIdentityFlags);
  EXPECT_EQ(m.reflectionTextureMatrix().flags(), Matrix4::kIdentityFlags);
  EXPECT_EQ(m.silhouetteEdgeThickness(), 0);
  EXPECT_FALSE(m.doubleSided());
  EXPECT_EQ(m.colorMap(), nullptr);
}

TEST(MaterialTest, ShininessSetsTheSpecularPowerAndClamps) {
  Material m;
  // The power is 2^(10 * shininess), taken from the clamped value: 0.5 gives 32, 2 is held to 1
  // and gives 1024, and -1 is held to 0 and gives 1.
  for (auto [in, stored, power] : {std::tuple{0.5f, 0.5f, 32.0f}, std::tuple{1.0f, 1.0f, 1024.0f},
                                   std::tuple{2.0f, 1.0f, 1024.0f}, std::tuple{-1.0f, 0.0f, 1.0f}}) {
    m.setShininess(in);
    EXPECT_EQ(m.shininess(), stored) << in;
    EXPECT_FLOAT_EQ(m.specularPower(), power) << in;
  }
}

TEST(MaterialTest, SettersClampAndKeepTheirFieldsApart) {
  Material m;
  m.setOpacity(1.5f);
  m.setOpacityFalloff(-3.0f);
  m.setSelfIllumination(-0.5f);
  m.setShininessStrength(-2.0f);
  m.setBumpMapStrength(-2.0f);
  EXPECT_EQ(m.opacity(), 1.0f);
  EXPECT_EQ(m.opacityFalloff(), -1.0f);
  EXPECT_EQ(m.selfIllumination(), 0.0f);
  EXPECT_EQ(m.shininessStrength(), 0.0f);
  // Unlike the shininess strength, the bump strength isn't limited at zero, so a negative value
  // stays as given.
  EXPECT_EQ(m.bumpMapStrength(), -2.0f);
  // Each of the two fields is set after the other and the earlier one is checked again, so storage
  // shared between them would show in either direction.
  m.setFilterLevel(0.25f);
  m.setOpacityMapStrength(0.75f);
  EXPECT_EQ(m.filterLevel(), 0.25f);
  m.setFilterLevel(0.125f);
  EXPECT_EQ(m.opacityMapStrength(), 0.75f);
}

TEST(MaterialTest, AnOffsetMovesTextureCoordinates) {
  Material m;
  m.setOffset(0.25f, 0.0f);
  // The offset is subtracted from the coordinate: 0.5 - 0.25 = 0.25 in x, while y stays.
  const Vec3 p = m.colorTextureMatrix().transformPoint({0.5f, 0.5f, 0.0f});
  EXPECT_NEAR(p.x, 0.25f, 1e-6f);
  EXPECT_NEAR(p.y, 0.5f, 1e-6f);
}

TEST(MaterialTest, TextureMatricesFollowTheCoordinateMode) {
  struct Case {
    int32_t mode;
    Vec3 in;
    Vec3 out;
  };
  // Scale (2, 4) about the centre: mode 0 scales x and y, mode 1 y and z, mode
  // 2 z and x (with y's factor on x).
  for (const Case c : {Case{0, {1, 1, 1}, {1.5f, 2.5f, 1}}, Case{1, {1, 1, 1}, {1, 1.5f, 2.5f}},
                       Case{2, {1, 1, 1}, {2.5f, 1, 1.5f}}}) {
    Material m;
    m.setTexCoordMode(c.mode);
    m.setScale(2, 4);
    const Vec3 p = m.colorTextureMatrix().transformPoint(c.in);
    // Scaling about 0.5 takes 1 to 0.5 + 0.5 * 2 = 1.5 and to 0.5 + 0.5 * 4 = 2.5; the mode
    // decides which axes receive these.
    EXPECT_NEAR(p.x, c.out.x, 1e-5f) << c.mode;
    EXPECT_NEAR(p.y, c.out.y, 1e-5f) << c.mode;
    EXPECT_NEAR(p.z, c.out.z, 1e-5f) << c.mode;
  }
  // A quarter turn about z: colour maps turn by the angle, reflection maps by
  // minus it.
  Material m;
  m.setAngle(90);
  m.setReflectionAngle(90);
  // The point lies 0.5 to the right of the centre. A turn of +90 degrees puts it above, at (0.5,
  // 1), and -90 puts it below, at (0.5, 0).
  const Vec3 colour = m.colorTextureMatrix().transformPoint({1, 0.5f, 0.5f});
  const Vec3 reflection = m.reflectionTextureMatrix().transformPoint({1, 0.5f, 0.5f});
  EXPECT_NEAR(colour.x, 0.5f, 1e-6f);
  EXPECT_NEAR(colour.y, 1.0f, 1e-6f);
  EXPECT_NEAR(reflection.x, 0.5f, 1e-6f);
  EXPECT_NEAR(reflection.y, 0.0f, 1e-6f);
  // Back to neutral gives the identity again.
  m.setAngle(0);
  EXPECT_EQ(m.colorTextureMatrix().flags(), Matrix4::kIdentityFlags);
}

TEST(MaterialTest, EdgeThicknessKeepsTheLowEightBits) {
  Material m;
  // The value wraps instead of clamping: 300 - 256 = 44, -1 becomes 255, and 256 becomes 0, which
  // means no edge.
  m.setSilhouetteEdgeThickness(300);
  m.setBoundaryEdgeThickness(-1);
  m.setSharpEdgeThickness(256);
  EXPECT_EQ(m.silhouetteEdgeThickness(), 44);
  EXPECT_EQ(m.boundaryEdgeThickness(), 255);
  EXPECT_EQ(m.sharpEdgeThickness(), 0);
}

TEST(MaterialTest, ChangeCountersMoveWithWhatTheyCover) {
  Material m;
  struct Step {
    const char* what;
    void (*change)(Material&);
    // How far each counter must move in this step, not its total.
    int general, colour, specular, edge;
  };
  // The order matters, because a row starts from the state the rows before it left. The edge
  // counter moves when the thickness goes from 0 to 2 and from 3 to 256, which is stored as 0, but
  // not from 2 to 3. "crease same" relies on the default of 60.
  const Step steps[] = {
      {"diffuse",
       [](Material& x) {
         x.setDiffuseColor({1, 0, 0});
       },
       1, 1, 0, 0},
      {"ambient",
       [](Material& x) {
         x.setAmbientColor({1, 0, 0});
       },
       1, 1, 0, 0},
      {"specular",
       [](Material& x) {
         x.setSpecularColor({1, 0, 0});
       },
       0, 0, 1, 0},
      {"edge colour",
       [](Material& x) {
         x.setSharpEdgeColor({1, 0, 0});
       },
       0, 1, 0, 0},
      {"opacity", [](Material& x) { x.setOpacity(0.5f); }, 1, 0, 0, 0},
      {"shader 2", [](Material& x) { x.setShader(2); }, 0, 0, 0, 0},
      {"shader 3", [](Material& x) { x.setShader(3); }, 1, 0, 0, 0},
      {"edge on", [](Material& x) { x.setSilhouetteEdgeThickness(2); }, 0, 0, 0, 1},
      {"edge thicker", [](Material& x) { x.setSilhouetteEdgeThickness(3); }, 0, 0, 0, 0},
      {"edge off", [](Material& x) { x.setSilhouetteEdgeThickness(256); }, 0, 0, 0, 1},
      {"crease same", [](Material& x) { x.setSharpEdgeCreaseAngle(60); }, 0, 0, 0, 0},
      {"crease new", [](Material& x) { x.setSharpEdgeCreaseAngle(30); }, 0, 0, 0, 1},
      {"reflection strength", [](Material& x) { x.setReflectionMapStrength(0.5f); }, 0, 0, 0, 0},
  };
  for (const Step& s : steps) {
    // Taken anew before each step, so a wrong count in one row doesn't carry over into the next.
    const uint32_t g = m.changeCount(), c = m.colorChangeCount(), sp = m.specularChangeCount(),
                   e = m.edgeChangeCount();
    s.change(m);
    EXPECT_EQ(m.changeCount() - g, static_cast<uint32_t>(s.general)) << s.what;
    EXPECT_EQ(m.colorChangeCount() - c, static_cast<uint32_t>(s.colour)) << s.what;
    EXPECT_EQ(m.specularChangeCount() - sp, static_cast<uint32_t>(s.specular)) << s.what;
    EXPECT_EQ(m.edgeChangeCount() - e, static_cast<uint32_t>(s.edge)) << s.what;
  }
}

TEST(MaterialTest, MapsAcceptOnlyMapImageKinds) {
  for (ObjectKind k : {ObjectKind::imageUrl, ObjectKind::imagePlasma, ObjectKind::imageShadowMap,
                       ObjectKind::videoUrl, ObjectKind::imageCapture}) {
    TestImage image(k);
    Material m;
    EXPECT_TRUE(m.setColorMap(&image)) << static_cast<int>(k);
    EXPECT_TRUE(m.setBumpMap(&image));
    EXPECT_EQ(m.colorMap(), &image);
  }
  TestImage text(ObjectKind::imageText);
  TestImage url(ObjectKind::imageUrl);
  Material m;
  // A map is set first, so that the refusals below can be seen to leave it in place. Null is
  // accepted and clears it.
  ASSERT_TRUE(m.setColorMap(&url));
  EXPECT_FALSE(m.setColorMap(&text));
  EXPECT_FALSE(m.setReflectionMap(&text));
  EXPECT_EQ(m.colorMap(), &url);
  EXPECT_TRUE(m.setColorMap(nullptr));
  EXPECT_EQ(m.colorMap(), nullptr);
  {
    TestImage gone(ObjectKind::imagePlasma);
    // The material doesn't own its maps. When the image goes out of scope the reference must turn
    // null, not dangle.
    m.setOpacityMap(&gone);
  }
  EXPECT_EQ(m.opacityMap(), nullptr);
}

TEST(MaterialTest, PixelsChangedMarksTheMaterialsThatUseTheImage) {
  World world;
  // Declared after the world, so it is destroyed first, while the world and its materials still
  // exist.
  TestImage image(ObjectKind::imagePlasma);
  image.attach(&world);
  auto colour = std::make_unique<Material>();
  auto bump = std::make_unique<Material>();
  auto neither = std::make_unique<Material>();
  // Despite the variable's name, this material uses the image as its reflection map. That marks
  // the general texture stale, while a bump map has a flag of its own.
  colour->setReflectionMap(&image);
  bump->setBumpMap(&image);
  // Raw pointers are taken before the unique_ptrs move into the world, which then owns the
  // materials.
  Material* c = colour.get();
  Material* b = bump.get();
  Material* n = neither.get();
  world.materials().push_back(std::move(colour));
  world.materials().push_back(std::move(bump));
  world.materials().push_back(std::move(neither));
  const uint32_t before = c->changeCount();
  image.pixelsChanged();
  EXPECT_TRUE(c->textureStale());
  EXPECT_FALSE(c->bumpTextureStale());
  EXPECT_GT(c->changeCount(), before);
  EXPECT_TRUE(b->bumpTextureStale());
  EXPECT_FALSE(b->textureStale());
  EXPECT_FALSE(n->textureStale() || n->bumpTextureStale());
  c->clearTextureStale();
  EXPECT_FALSE(c->textureStale());
}

}  // namespace
}  // namespace kwm::scene
