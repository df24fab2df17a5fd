/*
 * Checks how a BillBoardTransform turns its content towards a target node. The fixture hangs the
 * billboard under a holder and puts the target beside the holder; tests move the target or the
 * holder, run an update from the scene root and compare the billboard's world frame with a
 * reference frame taken earlier. The first update that finds a target fixes the direction the
 * content counts as facing, so the tests of turning update once before they move the target. Other
 * tests cover how the target is chosen: set directly, found by name, or the current camera when
 * the name finds nothing.
 */
#include "scene/billboard_transform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/world.h"
#include "scene_test_support.h"

namespace kwm::scene {
namespace {

using testing::addTo;
using testing::BoxLeaf;
using testing::CameraNode;
using testing::expectNear;
using testing::W;

// Scene root { holder { billboard { box } }, target }: the billboard at the
// origin, the target 10 units down -y.
class BillboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto root = std::make_unique<GeneralTransform>();
    root_ = root.get();
    world_.setSceneRoot(std::move(root));
    holder_ = &attach(addTo(*root_, std::make_unique<GeneralTransform>()));
    billboard_ = &attach(addTo(*holder_, std::make_unique<BillBoardTransform>()));
    addTo(*billboard_, std::make_unique<BoxLeaf>());
    target_ = &attach(addTo(*root_, std::make_unique<GeneralTransform>()));
    target_->setName(W("target"));
    // This start position is why the tests follow the vector (0, -1, 0): it is the direction to
    // the target when the reference is taken.
    target_->setPosition({0, -10, 0});
    billboard_->setTargetName(W("target"));
  }
  template <class T>
  T& attach(T& node) {
    // Hands the node back so that it can be wrapped round addTo in one expression.
    node.attach(&world_);
    return node;
  }
  // The time stays 0 in all tests, so what changes between two updates is the scene and not the
  // clock.
  void update() { world_.sceneRoot()->update(0); }

  // Where the billboard's content now puts the vector that pointed along
  // `before` (in world space) when `reference` was the content's frame.
  Vec3 turned(const Matrix4& reference, Vec3 before) const {
    // The reference has to be invertible. With an identity reference and content since turned by
    // 90 degrees about z, (0, -1, 0) comes out as (1, 0, 0).
    const Matrix4 inverse = *reference.inverse();
    return billboard_->localToWorld().transformVector(inverse.transformVector(before));
  }
  static Vec3 unit(Vec3 v) { return v.normalized(); }

  World world_;
  GeneralTransform* root_;
  GeneralTransform* holder_;
  BillBoardTransform* billboard_;
  GeneralTransform* target_;
};

TEST_F(BillboardTest, FirstUpdateTakesTheReferenceAndMovesNothing) {
  billboard_->setOrientationAxis({1, 0, 0});
  billboard_->setOrientationAngle(0.5f);
  // Taken after the orientation is set, so the check is that the first update keeps an existing
  // turn of 0.5 and does not reset it.
  const Matrix4 before = billboard_->localMatrix();
  update();
  EXPECT_EQ(billboard_->target(), target_);
  EXPECT_FALSE(billboard_->trackCurrentCamera());
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(billboard_->localMatrix().values()[i], before.values()[i], 1e-6f);
}

TEST_F(BillboardTest, FullTurnFollowsTheTargetWherever) {
  update();
  const Matrix4 reference = billboard_->localToWorld();
  // (0, 10, 0) lies exactly opposite the reference direction, where the two directions alone do
  // not fix an axis to turn about.
  for (Vec3 to : {Vec3{10, 0, 0}, Vec3{0, 10, 0}, Vec3{-3, -4, 5}, Vec3{0, -10, 10}}) {
    target_->setPosition(to);
    update();
    expectNear(turned(reference, {0, -1, 0}), unit(to));
  }
}

TEST_F(BillboardTest, AxisTypeTurnsOnlyAboutTheConfiguredAxis) {
  billboard_->setBBType(1);
  billboard_->setAxis(2);
  update();
  const Matrix4 reference = billboard_->localToWorld();
  // The target is now to the side and also higher. Turning about z can only follow the side part,
  // so -y ends at +x and not at the slanted direction, and z stays where it was.
  target_->setPosition({10, 0, 10});
  update();
  expectNear(turned(reference, {0, -1, 0}), {1, 0, 0});
  expectNear(turned(reference, {0, 0, 1}), {0, 0, 1});
  // The same turn can be held as an axis of +z or, with the opposite angle, of -z, so the sign is
  // left out.
  EXPECT_NEAR(std::fabs(billboard_->orientationAxis().z), 1.0f, 1e-6f);
}

TEST_F(BillboardTest, AncestorsTurningIsTakenOut) {
  holder_->setOrientationAxis({0, 0, 1});
  holder_->setOrientationAngle(1.0f);
  holder_->setPosition({0, 0, 0});
  update();
  const Matrix4 reference = billboard_->localToWorld();
  target_->setPosition({10, 0, 0});
  update();
  expectNear(turned(reference, {0, -1, 0}), {1, 0, 0});
  // The holder turning further moves the billboard's frame, and the next update
  // turns it back onto the target.
  holder_->rotateOrientationBy({0, 0, 1}, 40);
  update();
  expectNear(turned(reference, {0, -1, 0}), {1, 0, 0});
}

TEST_F(BillboardTest, FlipTurnsTheContentRound) {
  billboard_->setFlip(true);
  // Taken before the first update, unlike in the other tests, because that update already applies
  // the flip. The flip is a half turn about z: -y becomes +y and z stays.
  const Matrix4 reference = billboard_->localToWorld();
  update();
  expectNear(turned(reference, {0, -1, 0}), {0, 1, 0});
  expectNear(turned(reference, {0, 0, 1}), {0, 0, 1});
}

TEST_F(BillboardTest, WithoutANamedNodeTheCurrentCameraIsTracked) {
  billboard_->setTargetName(W("nobody"));
  GeneralTransform& stand = attach(addTo(*root_, std::make_unique<GeneralTransform>()));
  // The camera itself is not moved; its place in the world comes from the stand above it.
  stand.setPosition({10, 0, 0});
  CameraNode& camera = attach(addTo(stand, std::make_unique<CameraNode>()));
  ASSERT_TRUE(world_.setCurrentCamera(&camera));
  update();
  EXPECT_TRUE(billboard_->trackCurrentCamera());
  EXPECT_EQ(billboard_->target(), &camera);

  // Tracking looks the name up again every update.
  target_->setName(W("nobody"));
  // The name now finds a node, so this update gives up the camera and takes the named target.
  update();
  EXPECT_FALSE(billboard_->trackCurrentCamera());
  EXPECT_EQ(billboard_->target(), target_);
}

TEST_F(BillboardTest, ADestroyedTargetIsForgotten) {
  GeneralTransform& other = attach(addTo(*root_, std::make_unique<GeneralTransform>()));
  other.setPosition({0, 5, 0});
  billboard_->setTarget(&other);
  update();
  EXPECT_EQ(billboard_->target(), &other);
  // The children are holder 0, target 1 and other 2. Resetting the returned pointer destroys the
  // node, so the reference `other` must not be used from here on.
  root_->removeChild(2).reset();
  // Checked before the next update: destroying the node is enough to clear the billboard's
  // pointer, which would otherwise dangle.
  EXPECT_EQ(billboard_->target(), nullptr);
  update();  // back to the named target
  EXPECT_EQ(billboard_->target(), target_);
}

TEST_F(BillboardTest, PausedOrInvisibleBillboardsStayPut) {
  update();
  billboard_->setPaused(true);
  // Pausing drops the target at once, without waiting for an update.
  EXPECT_EQ(billboard_->target(), nullptr);
  const Matrix4 before = billboard_->localMatrix();
  target_->setPosition({10, 0, 0});
  update();
  EXPECT_EQ(billboard_->localMatrix(), before);
  billboard_->setPaused(false);
  billboard_->setVisibility(0);
  update();
  EXPECT_EQ(billboard_->localMatrix(), before);
  // An invisible billboard does not even look its target up.
  EXPECT_EQ(billboard_->target(), nullptr);

  billboard_->setVisibility(1);
  billboard_->setTarget(target_);
  billboard_->setTrackCurrentCamera(true);
  // Asking for the camera clears the target that was just set, so the two choices do not hold
  // together.
  EXPECT_EQ(billboard_->target(), nullptr);
  EXPECT_TRUE(billboard_->trackCurrentCamera());
}

TEST_F(BillboardTest, ATargetAtThePivotGivesNoDirection) {
  // The billboard sits at the origin too, so the vector to the target has length zero and cannot
  // be made a direction.
  target_->setPosition({0, 0, 0});
  const Matrix4 before = billboard_->localMatrix();
  update();
  EXPECT_EQ(billboard_->localMatrix(), before);
}

}  // namespace
}  // namespace kwm::scene
