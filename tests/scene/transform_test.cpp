/*
 * Exercises scene transforms, level-of-detail selection and swept box collision against
 * hand-computed numbers. The first tests set fields on free-standing transforms and check points,
 * matrix flags, interpolation and incremental rotation. The LOD tests feed metrics into select()
 * and watch the current range and the selected flags. The collision tests build a world with one
 * mover and some box obstacles, ask for a move, scale or rotation, and check both the reported
 * result and what became of the mover. The last test calls the sweep and overlap functions
 * directly, without a scene.
 */
#include "scene/general_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "scene/box_sweep.h"
#include "scene/lod_transform.h"
#include "scene/world.h"
#include "scene_test_support.h"

namespace kwm::scene {
namespace {

using testing::addTo;
using testing::BoxLeaf;
using testing::expectNear;
using testing::W;

constexpr float kPi = std::numbers::pi_v<float>;
// Angle fields and setters take radians, so degrees are multiplied by this. The
// rotateOrientationBy, rotatePivotBy and collisionRotate calls take plain degrees instead: two
// rotateOrientationBy calls with 90 add up to an angle of kPi.
constexpr float kDegree = kPi / 180.0f;

TEST(GeneralTransformTest, PointsToTheParentAndBack) {
  struct Case {
    const char* what;
    TransformFields f;
    Vec3 point;
    Vec3 inParent;
  };
  // The fields start at their defaults and are filled in by index below, so a row inserted or
  // moved here shifts those assignments.
  Case cases[] = {
      {"position", {}, {0, 0, 0}, {1, 2, 3}},
      {"orientation 90 about z", {}, {1, 0, 0}, {0, 1, 0}},
      {"orientation 180 about z through (1, 0, 0)", {}, {0, 0, 0}, {2, 0, 0}},
      {"scale", {}, {1, 1, 1}, {2, 3, 4}},
      {"pivot 90 about z through (0, 1, 0)", {}, {0, 0, 0}, {1, 1, 0}},
      {"scale, then pivot, then orientation, then position", {}, {1, 0, 0}, {1, 4, 3}},
  };
  cases[0].f.position = {1, 2, 3};
  cases[1].f.orientationAxis = {0, 0, 1};
  cases[1].f.orientationAngle = 90 * kDegree;
  // Relative to this centre the origin is (-1, 0, 0); half a turn makes it (1, 0, 0), and adding
  // the centre back gives (2, 0, 0).
  cases[2].f.orientationCenter = {1, 0, 0};
  cases[2].f.orientationAxis = {0, 0, 1};
  cases[2].f.orientationAngle = 180 * kDegree;
  cases[3].f.scale = {2, 3, 4};
  // Relative to this centre the origin is (0, -1, 0); a quarter turn about z makes it (1, 0, 0),
  // and adding the centre back gives (1, 1, 0).
  cases[4].f.pivotCenter = {0, 1, 0};
  cases[4].f.pivotAxis = {0, 0, 1};
  cases[4].f.pivotAngle = 90 * kDegree;
  // (1, 0, 0) -> scaled (2, 0, 0) -> pivot 90 about z: (0, 2, 0) -> orientation
  // 90 about x: (0, 0, 2) -> moved by (1, 4, 1).
  cases[5].f.scale = {2, 2, 2};
  // Two different axes make the order visible: with the orientation applied before the pivot, (2,
  // 0, 0) would end at (1, 6, 1) instead of (1, 4, 3).
  cases[5].f.pivotAxis = {0, 0, 1};
  cases[5].f.pivotAngle = 90 * kDegree;
  cases[5].f.orientationAxis = {1, 0, 0};
  cases[5].f.orientationAngle = 90 * kDegree;
  cases[5].f.position = {1, 4, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GeneralTransform t;
    t.setFields(c.f);
    expectNear(t.pointToParent(c.point), c.inParent);
    expectNear(t.pointFromParent(c.inParent), c.point);
  }
}

TEST(GeneralTransformTest, PointsToTheWorldAndBackThroughTheAncestors) {
  GeneralTransform root;
  root.setScale({2, 2, 2});
  GeneralTransform& mid = addTo(root, std::make_unique<GeneralTransform>());
  mid.setOrientationAxis({0, 0, 1});
  mid.setOrientationAngle(90 * kDegree);
  GeneralTransform& leaf = addTo(mid, std::make_unique<GeneralTransform>());
  leaf.setPosition({1, 0, 0});
  // (0, 0, 0) -> (1, 0, 0) -> turned (0, 1, 0) -> scaled (0, 2, 0).
  expectNear(leaf.pointToWorld({0, 0, 0}), {0, 2, 0});
  expectNear(leaf.pointFromWorld({0, 2, 0}), {0, 0, 0});
  // A round trip with no zero coordinate: the point passes through (4, -1, 7) and (1, 4, 7) to (2,
  // 8, 14) in the world, and has to come back through the inverses in the opposite order.
  expectNear(leaf.pointFromWorld(leaf.pointToWorld({3, -1, 7})), {3, -1, 7});
}

TEST(GeneralTransformTest, MatricesKeepTheStrongestStructureFlags) {
  struct Case {
    const char* what;
    TransformFields f;
    uint32_t flags;
  };
  Case cases[] = {{"untouched", {}, Matrix4::kIdentityFlags},
                  {"moved", {}, Matrix4::kTranslationFlags},
                  {"scaled", {}, Matrix4::kScaleFlags},
                  {"turned", {}, Matrix4::kRotationFlags},
                  {"turned about a centre", {}, Matrix4::kAffineFlags}};
  cases[1].f.position = {1, 0, 0};
  cases[2].f.scale = {1, 2, 1};
  cases[3].f.orientationAngle = 0.3f;
  // A turn about a centre can carry a translation besides the rotation, so the general affine
  // flags are expected rather than the rotation flags.
  cases[4].f.pivotCenter = {1, 0, 0};
  cases[4].f.pivotAngle = 0.3f;
  for (const Case& c : cases) {
    GeneralTransform t;
    t.setFields(c.f);
    EXPECT_EQ(t.localMatrix().flags(), c.flags) << c.what;
    // The inverse of a move, a scale or a turn is again of that kind, so both matrices must carry
    // the same flags.
    EXPECT_EQ(t.inverseMatrix().flags(), c.flags) << c.what;
  }
}

TEST(GeneralTransformTest, ZeroScaleGivesAnInfiniteInverseAndNothingWorse) {
  GeneralTransform t;
  t.setScale({0, 1, 1});
  // The inverse scale along x is 1 / 0, which is infinity in floating point, so code that uses the
  // inverse of a flattened node has to cope with infinite elements.
  EXPECT_TRUE(std::isinf(t.inverseMatrix()(0, 0)));
  // The forward direction stays finite: x = 5 is multiplied by 0, while y and z pass unchanged.
  EXPECT_EQ(t.pointToParent({5, 1, 1}), (Vec3{0, 1, 1}));
}

TEST(GeneralTransformTest, InterpolationReproducesItsEnds) {
  GeneralTransform a, b, t;
  TransformFields fa, fb;
  fa.position = {1, 2, 3};
  fa.scale = {1, 1, 2};
  fa.orientationAxis = {0, 0, 1};
  fa.orientationAngle = 30 * kDegree;
  fa.pivotCenter = {0, 1, 0};
  fb.position = {-3, 0, 5};
  fb.scale = {2, 2, 2};
  fb.orientationCenter = {1, 1, 1};
  fb.orientationAxis = {1, 0, 0};
  fb.orientationAngle = 120 * kDegree;
  fb.pivotAxis = {0, 1, 0};
  fb.pivotAngle = 45 * kDegree;
  a.setFields(fa);
  b.setFields(fb);
  for (float f : {0.0f, 1.0f}) {
    SCOPED_TRACE(f);
    const GeneralTransform& end = f == 0 ? a : b;
    t.interpolate(a, b, f);
    EXPECT_EQ(t.position(), end.position());
    EXPECT_EQ(t.scale(), end.scale());
    EXPECT_EQ(t.orientationCenter(), end.orientationCenter());
    EXPECT_EQ(t.pivotCenter(), end.pivotCenter());
    // Rotations are compared through the matrix and with a tolerance, whereas the positions,
    // scales and centres above must equal those of the end exactly.
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(t.localMatrix().values()[i], end.localMatrix().values()[i], 1e-5f) << i;
  }
  t.interpolate(a, b, 0.5f);
  // Halfway between the ends: (1 - 3) / 2 = -1, (2 + 0) / 2 = 1 and (3 + 5) / 2 = 4.
  EXPECT_EQ(t.position(), (Vec3{-1, 1, 4}));
  // Not limited to 0..1: the linear parts extrapolate.
  t.interpolate(a, b, 2.0f);
  // The position is a + 2 * (b - a): 1 + 2 * -4 = -7, 2 + 2 * -2 = -2 and 3 + 2 * 2 = 7.
  EXPECT_EQ(t.position(), (Vec3{-7, -2, 7}));
  // The node itself as one end.
  a.interpolate(a, b, 0.5f);
  // The same midpoint as with a separate target, so writing the result must not disturb an end
  // that is still being read. This step comes last because it overwrites a.
  EXPECT_EQ(a.position(), (Vec3{-1, 1, 4}));
}

TEST(GeneralTransformTest, RotateByComposesWithTheCurrentRotation) {
  GeneralTransform t;
  t.setOrientationAxis({0, 0, 1});
  t.rotateOrientationBy({0, 0, 1}, 90);
  t.rotateOrientationBy({0, 0, 1}, 90);
  EXPECT_NEAR(t.orientationAngle(), kPi, 1e-5f);
  expectNear(t.orientationAxis(), {0, 0, 1});
  expectNear(t.pointToParent({1, 0, 0}), {-1, 0, 0});

  // Undoing it leaves the identity, stored as axis 0 and angle 0.
  t.rotateOrientationBy({0, 0, 1}, -180);
  // These comparisons are exact on purpose: whatever rounding the turns leave behind, the identity
  // must be stored as plain zeros.
  EXPECT_EQ(t.orientationAngle(), 0.0f);
  EXPECT_EQ(t.orientationAxis(), (Vec3{0, 0, 0}));

  // The orientation is the identity again at this point, so the pivot alone turns the point
  // checked below.
  t.rotatePivotBy({1, 0, 0}, 90);
  EXPECT_NEAR(t.pivotAngle(), kPi / 2, 1e-5f);
  expectNear(t.pivotAxis(), {1, 0, 0});
  expectNear(t.pointToParent({0, 1, 0}), {0, 0, 1});
}

// The LOD ranges [0, 10] and [10, 100]; each step feeds a metric and expects
// the current range after it.
TEST(LodTransformTest, RangesSwitchOutsideTheirHysteresisBand) {
  struct Step {
    float metric;
    int current;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // The band is 5% of the limit being crossed. Going up, range 0 holds until 10 * 1.05 = 10.5, so
  // 10.4 stays and 11 switches; going down, range 1 holds until 10 * 0.95 = 9.5, so 9.6 stays and
  // 9.4 switches. Without a current range there is no band, and 10.4 falls straight into the
  // second range. Metrics outside all ranges go to the last or the first one.
  const Case cases[] = {
      {"kept at 10.4, switched at 11", {{5, 0}, {10.4f, 0}, {11, 1}}},
      {"10.4 from nowhere is the second", {{10.4f, 1}}},
      {"back down within 5% of the second's minimum", {{50, 1}, {9.6f, 1}, {9.4f, 0}}},
      {"beyond every maximum", {{500, 1}}},
      {"below every minimum", {{-3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new node for each row, because the hysteresis depends on the range chosen before. Child i
    // belongs to range i.
    LODGeneralTransform lod;
    addTo(lod, std::make_unique<BoxLeaf>());
    addTo(lod, std::make_unique<BoxLeaf>());
    lod.addRange(0, 10, true);
    lod.addRange(10, 100, true);
    // Adding ranges chooses nothing; there is no current range until the first select().
    EXPECT_EQ(lod.currentRange(), -1);
    EXPECT_EQ(lod.currentLod(), nullptr);
    for (const Step& s : c.steps) {
      lod.select(s.metric);
      EXPECT_EQ(lod.currentRange(), s.current) << s.metric;
      EXPECT_EQ(lod.currentLod(), lod.child(s.current)) << s.metric;
      for (int i = 0; i < 2; ++i) EXPECT_EQ(lod.ranges()[i].selected, i == s.current) << s.metric;
    }
  }
}

TEST(LodTransformTest, DisabledRangesAreSelectedAndNeverChosen) {
  LODGeneralTransform lod;
  lod.select(5);  // no ranges: nothing happens
  EXPECT_EQ(lod.currentRange(), -1);
  lod.addRange(0, 10, false);
  lod.addRange(10, 100, true);
  // A disabled range is marked selected as soon as it is added, an enabled one is not until it is
  // chosen.
  EXPECT_TRUE(lod.ranges()[0].selected);
  EXPECT_FALSE(lod.ranges()[1].selected);
  lod.select(5);
  // A metric of 5 lies inside the disabled range 0..10, which is passed over, so the choice falls
  // on range 1.
  EXPECT_EQ(lod.currentRange(), 1);  // below the only enabled range
  EXPECT_TRUE(lod.ranges()[0].selected);
  EXPECT_EQ(lod.currentLod(), nullptr);  // no second child
}

// A world whose scene root holds a mover (a transform with one unit box child
// at the origin) and obstacles.
class CollisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto root = std::make_unique<GeneralTransform>();
    // The raw pointer is taken before the move, since the world owns the tree from then on.
    root_ = root.get();
    world_.setSceneRoot(std::move(root));
    root_->attach(&world_);
    mover_ = &addTo(*root_, std::make_unique<GeneralTransform>());
    mover_->attach(&world_);
    moverBox_ = &addTo(*mover_, std::make_unique<BoxLeaf>());
  }
  // Takes a corner and an extent, not two corners: {5, 0, 0} with the default extent covers x from
  // 5 to 6 in the parent's space.
  BoxLeaf& obstacle(GroupNode& parent, Vec3 corner, Vec3 extent = {1, 1, 1}) {
    return addTo(parent, std::make_unique<BoxLeaf>(BoundBox::axisAligned(corner, extent)));
  }

  World world_;
  GeneralTransform* root_;
  GeneralTransform* mover_;
  BoxLeaf* moverBox_;
};

TEST_F(CollisionTest, MoveStopsAtTheContactAndReportsTheNode) {
  BoxLeaf& wall = obstacle(*root_, {5, 0, 0});
  obstacle(*root_, {8, 0, 0});  // further along: met later
  const CollisionResult r = mover_->collisionMoveBy({10, 0, 0});
  // The time is the fraction of the move done at contact: the mover's face at x = 1 has a gap of 4
  // to the wall, and 4 / 10 = 0.4. The box further along would be met at 7 / 10.
  EXPECT_FLOAT_EQ(r.time, 0.4f);
  EXPECT_EQ(r.node, &wall);
  // The axis is the wall's normal and points back against the move.
  EXPECT_EQ(r.axis, (Vec3{-1, 0, 0}));
  // The part of the move before the contact is carried out: 0.4 * 10 = 4.
  EXPECT_FLOAT_EQ(mover_->position().x, 4.0f);
  // Resting against the wall: moving on is refused, moving away is free.
  EXPECT_EQ(mover_->collisionMoveBy({1, 0, 0}).time, 0.0f);
  const CollisionResult away = mover_->collisionMoveBy({-1, 0, 0});
  EXPECT_EQ(away.time, 1.0f);
  EXPECT_EQ(away.node, nullptr);
  EXPECT_FLOAT_EQ(mover_->position().x, 3.0f);
}

TEST_F(CollisionTest, FreeMovesAndMovesThatAreNotChecked) {
  obstacle(*root_, {5, 0, 0});
  struct Case {
    const char* what;
    Vec3 start;
    Vec3 move;
    bool twoChildren;
    bool invisible;
  };
  const Case cases[] = {
      {"passes beside", {0, 2, 0}, {10, 0, 0}, false, false},
      {"stops short", {}, {3, 0, 0}, false, false},
      {"two children: free and unchecked", {}, {10, 0, 0}, true, false},
      {"invisible: free and unchecked", {}, {10, 0, 0}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mover is shared by all rows, so its position and visibility are set anew for each one.
    mover_->setPosition(c.start);
    mover_->setVisibility(c.invisible ? 0 : 1);
    if (c.twoChildren) addTo(*mover_, std::make_unique<BoxLeaf>());
    const CollisionResult r = mover_->collisionMoveBy(c.move);
    EXPECT_EQ(r.time, 1.0f);
    EXPECT_EQ(r.node, nullptr);
    EXPECT_EQ(r.axis, (Vec3{}));
    const bool checked = !c.twoChildren && !c.invisible;
    // An unchecked move reports time 1 and no node just like a free one, yet leaves the position
    // alone. A caller cannot tell from the result that the mover has moved.
    EXPECT_EQ(mover_->position(), checked ? c.start + c.move : c.start);
    if (c.twoChildren) mover_->removeChild(1);
  }
}

TEST_F(CollisionTest, ObstaclesInsideTransformsAreFoundInWorldSpace) {
  GeneralTransform& holder = addTo(*root_, std::make_unique<GeneralTransform>());
  holder.setPosition({0, 0, 5});
  BoxLeaf& lid = obstacle(holder, {0, 0, 0}, {1, 1, 1});
  // If it counted, this box would be hit first, at (2 - 1) / 8 = 0.125.
  BoxLeaf& ghost = obstacle(holder, {0, 0, -3}, {1, 1, 1});  // at z 2..3, but invisible
  ghost.setVisibility(0);
  const CollisionResult r = mover_->collisionMoveBy({0, 0, 8});
  EXPECT_EQ(r.node, &lid);
  // The holder's position puts the lid at z 5 to 6 in the world, so the gap is 4 and 4 / 8 = 0.5.
  EXPECT_FLOAT_EQ(r.time, 0.5f);
  EXPECT_EQ(r.axis, (Vec3{0, 0, -1}));
}

TEST_F(CollisionTest, ScaleAndRotationHappenOnlyWhenNothingIsHit) {
  BoxLeaf& wall = obstacle(*root_, {1.5f, 0, 0});
  CollisionResult r = mover_->collisionScaleBy({1, 0, 0});  // would reach x = 2
  EXPECT_EQ(r.node, &wall);
  // Unlike a move, a blocked scale is not carried out in part: the time is 0 and the scale stays
  // as it was.
  EXPECT_EQ(r.time, 0.0f);
  EXPECT_EQ(r.axis, (Vec3{-1, 0, 0}));
  EXPECT_EQ(mover_->scale(), (Vec3{1, 1, 1}));
  // The argument is added to the scale, not multiplied: 1 + 0.4 = 1.4, which ends short of the
  // wall at 1.5.
  r = mover_->collisionScaleBy({0.4f, 0, 0});
  EXPECT_EQ(r.node, nullptr);
  EXPECT_EQ(r.time, 1.0f);
  EXPECT_FLOAT_EQ(mover_->scale().x, 1.4f);

  // The 1.4 x 1 box turned away from the wall.
  r = mover_->collisionRotateOrientationBy({0, 0, 1}, -90);
  EXPECT_EQ(r.node, nullptr);
  expectNear(mover_->pointToParent({1, 0, 0}), {0, -1.4f, 0});
  // Back to the unturned box, so that the pivot turns below start with its right side at x = 1.4.
  mover_->setOrientationAngle(0);

  // About its centre: 45 degrees sweep a corner out to x = 1.55, into the
  // wall; 10 degrees only to 1.48.
  mover_->setPivotCenter({0.7f, 0.5f, 0});
  // The pivot acts on scaled coordinates, so the centre is at half of 1.4. At 45 degrees the box
  // reaches 0.7 + (0.7 + 0.5) * 0.707 = 1.55.
  r = mover_->collisionRotatePivotBy({0, 0, 1}, 45);
  EXPECT_EQ(r.node, &wall);
  EXPECT_EQ(mover_->pivotAngle(), 0.0f);
  r = mover_->collisionRotatePivotBy({0, 0, 1}, 10);
  EXPECT_EQ(r.node, nullptr);
  EXPECT_NEAR(mover_->pivotAngle(), 10 * kDegree, 1e-6f);
}

TEST(BoxSweepTest, ContactTimesAndAxes) {
  const Aabb unit{{0, 0, 0}, {1, 1, 1}};
  struct Case {
    const char* what;
    Aabb obstacle;
    Vec3 move;
    bool contact;
    float time;
    Vec3 axis;
  };
  // Times are gap divided by move: 2 / 4 along x, 3 / 8 along y. On the diagonal x closes at 1 / 4
  // and y at 2 / 4, and contact begins when the later one closes. Boxes that already overlap give
  // time 0 and the axis of the shallowest overlap, here x with 0.1, although the move runs along
  // z.
  const Case cases[] = {
      {"head on along +x", {{3, 0, 0}, {4, 1, 1}}, {4, 0, 0}, true, 0.5f, {-1, 0, 0}},
      {"head on along -y", {{0, -5, 0}, {1, -3, 1}}, {0, -8, 0}, true, 0.375f, {0, 1, 0}},
      {"diagonal, the later axis decides", {{2, 3, 0}, {3, 4, 1}}, {4, 4, 0}, true, 0.5f, {0, -1, 0}},
      {"falls short", {{3, 0, 0}, {4, 1, 1}}, {1.5f, 0, 0}, false, 0, {}},
      {"slides along a face", {{1, 0, 0}, {2, 1, 1}}, {0, 5, 0}, false, 0, {}},
      {"passes beside", {{3, 2, 0}, {4, 3, 1}}, {5, 0, 0}, false, 0, {}},
      {"moving away", {{-2, 0, 0}, {-1, 1, 1}}, {3, 0, 0}, false, 0, {}},
      {"already overlapping", {{0.9f, 0.2f, 0.2f}, {3, 0.8f, 0.8f}}, {0, 0, 1}, true, 0, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Contact> hit = sweep(unit, c.move, c.obstacle);
    // An assertion, so that a wrong answer ends the test before the empty optional could be read.
    // Rows without contact have no time or axis to compare.
    ASSERT_EQ(hit.has_value(), c.contact);
    if (!hit) continue;
    EXPECT_FLOAT_EQ(hit->time, c.time);
    EXPECT_EQ(hit->axis, c.axis);
  }
  // Sharing a face is not an overlap, which lets a mover rest against a wall or slide along it.
  EXPECT_FALSE(overlaps(unit, {{1, 0, 0}, {2, 1, 1}}));
  EXPECT_TRUE(overlaps(unit, {{0.99f, 0, 0}, {2, 1, 1}}));
}

}  // namespace
}  // namespace kwm::scene
