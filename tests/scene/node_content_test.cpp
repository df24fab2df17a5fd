// Camera, lights, fog and user-defined property nodes.
#include <gtest/gtest.h>

#include "content_test_support.h"
#include "scene/camera.h"
#include "scene/fog.h"
#include "scene/general_transform.h"
#include "scene/light.h"
#include "scene/user_defined_node.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

using content::W;

TEST(CameraTest, ANewCameraReadsItsDefaults) {
  const Camera c;
  // 0.1 and 10.1 have no exact binary form, so these two are compared with a tolerance, unlike the
  // values below.
  EXPECT_FLOAT_EQ(c.front(), 0.1f);
  EXPECT_FLOAT_EQ(c.back(), 10.1f);
  EXPECT_EQ(c.zoom(), 1.0f);
  EXPECT_EQ(c.envEffectFar(), 0.0f);
  EXPECT_TRUE(c.normalizeAspect());
}

TEST(CameraTest, MovingTheFrontKeepsTheBackWhereItWas) {
  Camera c;
  c.setFront(1);
  c.setBack(100);
  c.setFront(2);
  // Moving the front from 1 to 2 must not push the back plane along to 101.
  EXPECT_EQ(c.back(), 100.0f);
  // A back plane before the front reads as the front.
  c.setBack(0.5f);
  // The front is 2 by now, so a back of 0.5 reads as 2.
  EXPECT_EQ(c.back(), 2.0f);

  c.setEnvEffectNear(5);
  c.setEnvEffectFar(50);
  c.setEnvEffectNear(10);
  // The near and far distances of the environment effect are independent in the same way: raising
  // near from 5 to 10 leaves far at 50.
  EXPECT_EQ(c.envEffectFar(), 50.0f);
  EXPECT_EQ(c.envEffectNear(), 10.0f);
}

TEST(CameraTest, ProjectionOfPoints) {
  GeneralTransform rig;
  rig.setPosition({0, 0, 10});
  auto owned = std::make_unique<Camera>();
  // The reference is taken before ownership moves to the rig and stays valid while the rig lives.
  Camera& camera = *owned;
  ASSERT_TRUE(rig.addChild(std::move(owned)));
  struct Case {
    Vec3 world;
    Vec3 pixel;
  };
  // A 640 x 480 view: the rig puts the camera at z = 10, looking down -z.
  for (const Case c : {Case{{0, 0, 5}, {320, 240, 0.2f}},     // on the axis: the centre pixel
                       Case{{0, 0, 15}, {0, 0, 0}},           // behind the camera
                       Case{{0, 0, 10}, {0, 0, 0}},           // in the camera's plane
                       Case{{1, 0, 9}, {640, 240, 1.0f}},     // x = depth at zoom 1: the right edge
                       Case{{0, 0.75f, 9}, {320, 0, 1.0f}}})  // up is towards row 0
  {
    // The third component is one over the depth, so z = 5 seen from z = 10 gives 0.2. Both axes
    // scale by half the width: at depth 1, x = 1 lands on 320 + 320 = 640 and y = 0.75 on 240 -
    // 0.75 * 320 = 0. Points at or behind the camera give all zeros, and the zero depth term tells
    // them apart from a visible point at pixel (0, 0).
    const Vec3 p = camera.projectWorldPoint(c.world, 640, 480);
    EXPECT_EQ(p.x, c.pixel.x) << c.world.x << " " << c.world.y << " " << c.world.z;
    EXPECT_EQ(p.y, c.pixel.y) << c.world.x << " " << c.world.y << " " << c.world.z;
    EXPECT_FLOAT_EQ(p.z, c.pixel.z);
  }
  // Exact halves go down: the centre of a 5 x 5 view is pixel 2.5, read as 2.
  EXPECT_EQ(camera.projectWorldPoint({0, 0, 9}, 5, 5).x, 2.0f);
  // Without a parent the point comes back unchanged.
  const Camera loose;
  EXPECT_EQ(loose.projectWorldPoint({1, 2, 3}, 640, 480), (Vec3{1, 2, 3}));
}

// Builds a small tree, root holding box and the light, and box holding inner, so that a light's
// node list can be tested against real ancestors. The world owns the tree and the fixture keeps
// borrowed pointers into it.
class LightListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto root = std::make_unique<GeneralTransform>();
    root->setName(W("root"));
    root_ = root.get();
    auto box = std::make_unique<GeneralTransform>();
    // This name carries the Transform suffix and the one for inner does not, a difference the name
    // lookup test depends on.
    box->setName(W("boxTransform"));
    box_ = box.get();
    auto inner = std::make_unique<GeneralTransform>();
    inner->setName(W("inner"));
    inner_ = inner.get();
    auto light = std::make_unique<Light>();
    light_ = light.get();
    // The tree is joined from the bottom up, because each unique_ptr is given away as soon as its
    // node gets a parent.
    box->addChild(std::move(inner));
    root->addChild(std::move(box));
    root->addChild(std::move(light));
    light_->attach(&world_);
    world_.setSceneRoot(std::move(root));
  }

  World world_;
  GeneralTransform* root_ = nullptr;
  GeneralTransform* box_ = nullptr;
  GeneralTransform* inner_ = nullptr;
  Light* light_ = nullptr;
};

TEST_F(LightListTest, ListKeepsSortedUniqueIds) {
  EXPECT_TRUE(light_->listIsEmpty());
  // The nodes go in out of their order of creation, so the sorted ids checked below do not simply
  // mirror the order of the calls.
  EXPECT_TRUE(light_->listAdd(inner_));
  EXPECT_TRUE(light_->listAdd(root_));
  EXPECT_FALSE(light_->listAdd(root_));
  EXPECT_TRUE(light_->listAdd(box_));
  EXPECT_FALSE(light_->listAdd(nullptr));
  EXPECT_TRUE(std::is_sorted(light_->listIds().begin(), light_->listIds().end()));
  // Five calls leave three entries: the second root and the null are refused and add nothing.
  EXPECT_EQ(light_->listIds().size(), 3u);
  EXPECT_TRUE(light_->listRemove(box_));
  EXPECT_FALSE(light_->listRemove(box_));
  EXPECT_FALSE(light_->listContains(box_));
  EXPECT_TRUE(light_->listContains(inner_));
  light_->listClear();
  EXPECT_TRUE(light_->listIsEmpty());
}

TEST_F(LightListTest, NearestListedAncestorStartsWithTheNodeItself) {
  light_->listAdd(box_);
  // The search climbs from the given node and stops at the first listed one. Only box is listed,
  // so inner finds its parent, box finds itself, and root, with nothing listed at or above it,
  // gives null.
  EXPECT_EQ(light_->listFindAncestorOf(inner_), box_);
  EXPECT_EQ(light_->listFindAncestorOf(box_), box_);
  EXPECT_EQ(light_->listFindAncestorOf(root_), nullptr);
  EXPECT_EQ(light_->listFindAncestorOf(nullptr), nullptr);
}

TEST_F(LightListTest, NamesResolveWithTheTransformSuffix) {
  light_->setNodeNames({W("box"), W("inner"), W("box")});
  // Names become ids only at this step. It starts at the scene root and reaches the light as one
  // of its children.
  world_.sceneRoot()->resolveReferences();
  // "innerTransform" names nothing; "box" twice lists the node once.
  EXPECT_EQ(light_->listIds(), std::vector<int32_t>{box_->id()});
  // Once resolved, the entry is an ordinary one: removing it leaves the list empty even though the
  // names were set.
  EXPECT_TRUE(light_->listRemove(box_));
  EXPECT_TRUE(light_->listIsEmpty());
}

TEST(LightTest, DefaultsAndClamps) {
  Light l;
  EXPECT_EQ(l.color(), (ColorRGB{1, 1, 1}));
  EXPECT_EQ(l.brightness(), 1.0f);
  EXPECT_EQ(l.beamWidth(), 200.0f);
  EXPECT_EQ(l.innerBeamWidth(), 0.5f);
  EXPECT_EQ(l.decay(), 1);
  EXPECT_EQ(l.decayStart(), 1.0f);
  EXPECT_TRUE(l.diffuse() && l.specular() && l.exclude());
  EXPECT_FALSE(l.parallel() || l.shadowCaster());
  l.setInnerBeamWidth(20);
  // Widening the inner beam from 0.5 to 20 must not alter the outer beam.
  EXPECT_EQ(l.beamWidth(), 200.0f);
  EXPECT_EQ(l.innerBeamWidth(), 20.0f);
  l.setBrightness(-1);
  l.setBeamWidth(-1);
  l.setDecayStart(-1);
  // Negative brightness, beam width and decay start are all raised to 0.
  EXPECT_EQ(l.brightness(), 0.0f);
  EXPECT_EQ(l.beamWidth(), 0.0f);
  EXPECT_EQ(l.decayStart(), 0.0f);
}

TEST(FogTest, LevelsAreClamped) {
  Fog f;
  EXPECT_EQ(f.nearLevel(), 0.0f);
  EXPECT_EQ(f.farLevel(), 1.0f);
  EXPECT_TRUE(f.fogsBackground());
  f.setNearLevel(-0.5f);
  f.setFarLevel(1.5f);
  // -0.5 is raised to 0 and 1.5 lowered to 1, while 0.25 further down lies in range and is kept as
  // given.
  EXPECT_EQ(f.nearLevel(), 0.0f);
  EXPECT_EQ(f.farLevel(), 1.0f);
  f.setNearLevel(0.25f);
  EXPECT_EQ(f.nearLevel(), 0.25f);
}

TEST(UserDefinedNodeTest, PropertiesByNameAndIndex) {
  UserDefinedNode u;
  EXPECT_TRUE(u.add(W("colour"), W("red")));
  EXPECT_TRUE(u.add(W("size"), W("big")));
  // A repeated name is kept as a separate entry, while an empty name or an empty value is refused.
  EXPECT_TRUE(u.add(W("colour"), W("blue")));
  EXPECT_FALSE(u.add(W(""), W("x")));
  EXPECT_FALSE(u.add(W("name"), W("")));
  ASSERT_EQ(u.count(), 3);
  // With two entries of the same name, the lookup returns the first.
  EXPECT_EQ(u.valueOf(W("colour")), W("red"));
  EXPECT_EQ(u.valueOf(W("missing")), std::nullopt);
  // Writing by name reaches every entry that has it, here indices 0 and 2, and a name that is not
  // there creates nothing.
  u.setValueOf(W("colour"), W("green"));
  EXPECT_EQ(u.valueAt(0), W("green"));
  EXPECT_EQ(u.valueAt(2), W("green"));
  u.setValueOf(W("missing"), W("x"));
  EXPECT_EQ(u.count(), 3);

  // Three entries make 0 to 2 the valid indices. Outside them reads return nullopt and writes are
  // ignored.
  EXPECT_EQ(u.nameAt(3), std::nullopt);
  EXPECT_EQ(u.valueAt(-1), std::nullopt);
  u.setValueAt(-1, W("x"));
  u.setNameAt(3, W("x"));
  u.setNameAt(1, W("width"));
  EXPECT_EQ(u.nameAt(1), W("width"));

  // Removal by name takes only the first match. The later entries move down, leaving width at 0
  // and the second colour at 1.
  EXPECT_TRUE(u.remove(W("colour")));
  ASSERT_EQ(u.count(), 2);
  EXPECT_EQ(u.nameAt(0), W("width"));
  EXPECT_EQ(u.nameAt(1), W("colour"));
  EXPECT_FALSE(u.remove(W("missing")));
  // Two entries remain, so index 2 is just past the end.
  EXPECT_FALSE(u.removeAt(2));
  EXPECT_TRUE(u.removeAt(0));
  EXPECT_EQ(u.nameAt(0), W("colour"));
}

}  // namespace
}  // namespace kwm::scene
