// A plasma image as a colour map: the frames make its picture only when a
// parameter changed since the last one.
#include <gtest/gtest.h>

#include <memory>

#include "geometry/primitives.h"
#include "images/image_plasma.h"
#include "scene_support.h"

namespace kwm::renderer::test {
namespace {

TEST(PlasmaFrames, AFrameAfterNoChangeMakesNoPicture) {
  TestWorld t;
  t.ambientLight({1, 1, 1});
  auto image = std::make_unique<images::ImagePlasma>();
  image->attach(&t.world);
  // Taken before the move below, which hands over the pointer and not the object, so this
  // reference stays good as long as the world's list keeps the image.
  images::ImagePlasma& plasma = *image;
  t.world.images().push_back(std::move(image));
  plasma.setSubdivHoriz(5);
  plasma.setSubdivVert(5);
  scene::Material& m = t.material("plasma", {1, 1, 1}, {1, 1, 1});
  ASSERT_TRUE(m.setColorMap(&plasma));
  auto box = std::make_unique<geometry::BoxPrimitive>();
  box->setMaterial(0, &m);
  adopt(t.transform(*t.root, {0, 0, 0}, {3, 3, 3}), std::move(box), t.world);

  SoftwareRenderer r(&t.world);
  r.setSize(32, 32);
  EXPECT_EQ(plasma.regenerations(), 0u) << "nothing before a frame asks";
  ASSERT_TRUE(r.renderFrame());
  EXPECT_EQ(plasma.regenerations(), 1u);
  EXPECT_TRUE(plasma.isAvailable());
  EXPECT_FALSE(plasma.changed()) << "the texture cache took the picture";
  // Nothing is set between these frames, so the count must stay at 1; a picture made for each
  // frame would bring it to 3.
  ASSERT_TRUE(r.renderFrame());
  ASSERT_TRUE(r.renderFrame());
  EXPECT_EQ(plasma.regenerations(), 1u) << "frames without a change";

  // Both setters run before the next frame, so the count may only go from 1 to 2; one picture per
  // setter would give 3.
  plasma.setSeed(99);
  plasma.setColor(1, {1, 0, 0});
  EXPECT_TRUE(m.textureStale());
  ASSERT_TRUE(r.renderFrame());
  EXPECT_EQ(plasma.regenerations(), 2u) << "two changes, one picture, in the next frame";
  // Catches a change left pending after its picture was made: the count would then reach 3 here.
  ASSERT_TRUE(r.renderFrame());
  EXPECT_EQ(plasma.regenerations(), 2u);
}

}  // namespace
}  // namespace kwm::renderer::test
