/*
 * Exercises the behaviour that scene nodes and groups share: parent links, visibility, cached
 * bounding boxes, the update and picking walks, and cloning. Changes travel upwards, as a node
 * whose box changes marks its ancestors dirty, while queries travel downwards and recompute only
 * dirty nodes. Updates and pick segments also go down from the root, last child first, and stop at
 * invisible groups. SpyLeaf records the order in which the walks arrive, and BoxLeaf supplies
 * known extents and counts its recomputations.
 */
#include "scene/scene_node.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "loop/module_state.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"
#include "scene/world.h"
#include "scene_test_support.h"

namespace kwm::scene {
namespace {

using testing::addTo;
using testing::BoxLeaf;
using testing::W;

// Leaves that note when the walks reach them.
class SpyLeaf final : public SceneNode {
 public:
  // The journal is held by reference, so it must outlive the leaf; the tests declare it before the
  // tree for that reason.
  SpyLeaf(const char* name, std::vector<std::string>& journal) : journal_(journal) { setName(W(name)); }
  void update(float) override { journal_.push_back(name().toUtf8()); }
  void rayTest(Vec3, Vec3, HitRecord&) override {
    // Unlike update, this asks the leaf's own pickability first, so a missing entry can come from
    // the leaf as well as from a group above it.
    if (isPickable()) journal_.push_back(name().toUtf8());
  }

 private:
  std::vector<std::string>& journal_;
};

std::unique_ptr<GeneralTransform> transform(const char* name) {
  auto t = std::make_unique<GeneralTransform>();
  t->setName(W(name));
  return t;
}

TEST(SceneNodeTest, EachNodeIsItsOwnAncestorAndDescendant) {
  auto root = transform("root");
  GeneralTransform& a = addTo(*root, transform("a"));
  GeneralTransform& b = addTo(a, transform("b"));
  GeneralTransform& c = addTo(*root, transform("c"));
  struct Case {
    const SceneNode* node;
    const SceneNode* other;
    bool descendant;  // node->isDescendantOf(other)
    bool ancestor;    // node->isAncestorOf(other)
  };
  // A node counts as its own ancestor and descendant, siblings and cousins are unrelated, and a
  // null argument answers false in both directions.
  const Case cases[] = {
      {&b, &b, true, true},          {&b, &a, true, false},
      {&b, root.get(), true, false}, {root.get(), &b, false, true},
      {&a, &c, false, false},        {&b, &c, false, false},
      {&b, nullptr, false, false},   {root.get(), nullptr, false, false},
  };
  for (const Case& x : cases) {
    EXPECT_EQ(x.node->isDescendantOf(x.other), x.descendant) << x.node->name().toUtf8();
    EXPECT_EQ(x.node->isAncestorOf(x.other), x.ancestor) << x.node->name().toUtf8();
  }
}

TEST(SceneNodeTest, ChildrenByIndexAndLeavesHaveNone) {
  auto root = transform("root");
  GeneralTransform& a = addTo(*root, transform("a"));
  BoxLeaf& leaf = addTo(*root, std::make_unique<BoxLeaf>());
  EXPECT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0), &a);
  EXPECT_EQ(root->child(1), &leaf);
  EXPECT_EQ(leaf.parent(), root.get());
  // An index outside the children gives null for a group and a leaf alike, so callers need no
  // range check of their own.
  for (int i : {-1, 2, 100}) EXPECT_EQ(root->child(i), nullptr) << i;
  EXPECT_EQ(leaf.childCount(), 0);
  for (int i : {-1, 0, 1}) EXPECT_EQ(leaf.child(i), nullptr) << i;
  // A node has one parent; a group cannot hold itself or an ancestor.
  auto orphan = std::make_unique<BoxLeaf>();
  // Removing at an index that does not exist yields an empty pointer, and addChild refuses that
  // with false instead of storing it.
  EXPECT_FALSE(a.addChild(root->removeChild(5)));
  // removeChild hands ownership back and clears the parent link. The node itself does not move in
  // memory, so the leaf reference stays valid while taken holds it, and it can then join another
  // group.
  std::unique_ptr<SceneNode> taken = root->removeChild(1);
  EXPECT_EQ(taken.get(), &leaf);
  EXPECT_EQ(leaf.parent(), nullptr);
  EXPECT_EQ(root->childCount(), 1);
  EXPECT_TRUE(a.addChild(std::move(taken)));
  EXPECT_EQ(leaf.parent(), &a);
}

TEST(SceneNodeTest, VisibilityIsStoredClampedAndVisibleFromOne256th) {
  struct Case {
    float set;
    float reads;
    bool visible;
  };
  // The threshold 1/256 is exactly 0.00390625 and counts as visible. 0.003 is stored unchanged yet
  // is not visible, so the two getters answer different questions. Only values outside 0 to 1 are
  // altered: -0.5 reads 0 and 1.5 reads 1.
  const Case cases[] = {{1.0f, 1.0f, true},      {0.5f, 0.5f, true},  {0.00390625f, 0.00390625f, true},
                        {0.003f, 0.003f, false}, {0.0f, 0.0f, false}, {-0.5f, 0.0f, false},
                        {1.5f, 1.0f, true}};
  GeneralTransform node;
  for (const Case& c : cases) {
    node.setVisibility(c.set);
    EXPECT_EQ(node.visibility(), c.reads) << c.set;
    EXPECT_EQ(node.isVisible(), c.visible) << c.set;
  }
}

TEST(SceneNodeTest, BoundsAreRecomputedOnlyWhereSomethingChanged) {
  auto root = transform("root");
  GeneralTransform& a = addTo(*root, transform("a"));
  BoxLeaf& moving = addTo(a, std::make_unique<BoxLeaf>());
  BoxLeaf& still = addTo(*root, std::make_unique<BoxLeaf>(BoundBox::axisAligned({5, 5, 5}, {1, 1, 1})));
  // One box spans 0 to 1 and the other 5 to 6 on each axis, so the hull starts at 0 with extent 6.
  EXPECT_EQ(root->boundBox(), BoundBox::axisAligned({0, 0, 0}, {6, 6, 6}));
  EXPECT_FALSE(root->boundDirty() || a.boundDirty() || moving.boundDirty() || still.boundDirty());
  // A second query with nothing changed must use the stored boxes, which keeps both counters at 1.
  root->boundBox();
  EXPECT_EQ(moving.recomputations, 1);
  EXPECT_EQ(still.recomputations, 1);

  moving.setBox(BoundBox::axisAligned({-1, 0, 0}, {1, 1, 1}));
  // The mark climbs from the leaf through a to the root and leaves the sibling branch alone.
  EXPECT_TRUE(moving.boundDirty() && a.boundDirty() && root->boundDirty());
  EXPECT_FALSE(still.boundDirty());
  // The moving box now starts at x = -1 while the other still ends at 6, which gives an extent of
  // 7.
  EXPECT_EQ(root->boundBox(), BoundBox::axisAligned({-1, 0, 0}, {7, 6, 6}));
  EXPECT_EQ(moving.recomputations, 2);
  EXPECT_EQ(still.recomputations, 1);

  // A transform change marks the transform, not what lies below it.
  a.setPosition({0, 0, -3});
  EXPECT_TRUE(a.boundDirty() && root->boundDirty());
  EXPECT_FALSE(moving.boundDirty());
  // Position -3 puts the moving box at z from -3 to -2. The other one still ends at 6, so the
  // depth is 9. The moving leaf's own box is in its own frame and needs no new computation.
  EXPECT_EQ(root->boundBox(), BoundBox::axisAligned({-1, 0, -3}, {7, 6, 9}));
  EXPECT_EQ(moving.recomputations, 2);
}

TEST(SceneNodeTest, GroupBoxIsTheAxisAlignedHullInTheParentFrame) {
  const float s = std::numbers::sqrt2_v<float>;
  struct Case {
    const char* what;
    TransformFields fields;
    BoundBox expected;
  };
  TransformFields moved;
  moved.position = {10, 0, 0};
  TransformFields scaled;
  // The negative z scale mirrors the box, so z 0 to 1 becomes -1 to 0. The expected origin is
  // therefore -1 with a positive extent of 1.
  scaled.scale = {2, 3, -1};
  TransformFields turned;
  turned.orientationAxis = {0, 0, 1};
  turned.orientationAngle = std::numbers::pi_v<float> / 4;
  const Case cases[] = {
      {"identity", {}, BoundBox::axisAligned({0, 0, 0}, {2, 1, 1})},
      {"moved", moved, BoundBox::axisAligned({10, 0, 0}, {2, 1, 1})},
      {"scaled", scaled, BoundBox::axisAligned({0, 0, -1}, {4, 3, 1})},
      // The corners of the 2 x 1 box turned by 45 degrees about z.
      {"turned", turned, BoundBox::axisAligned({-s / 2, 0, 0}, {s + s / 2, s + s / 2, 1})},
  };
  for (const Case& c : cases) {
    GeneralTransform group;
    // Two unit cubes side by side form a box of 2 x 1 x 1 before the group's transform. At 45
    // degrees its corner (2, 0) goes to (s, s), (0, 1) to (-s/2, s/2) and (2, 1) to (s/2, 3s/2),
    // which gives the bounds in the turned case.
    addTo(group, std::make_unique<BoxLeaf>(BoundBox::axisAligned({0, 0, 0}, {1, 1, 1})));
    addTo(group, std::make_unique<BoxLeaf>(BoundBox::axisAligned({1, 0, 0}, {1, 1, 1})));
    group.setFields(c.fields);
    const BoundBox& box = group.boundBox();
    // Even a turned group reports an axis-aligned box: it encloses the turned corners instead of
    // turning with them.
    EXPECT_TRUE(box.isAxisAligned()) << c.what;
    testing::expectNear(box.origin(), c.expected.origin());
    testing::expectNear(box.diagonalExtent(), c.expected.diagonalExtent());
  }
}

TEST(SceneNodeTest, GroupBoxMovesOnlyBeyondOneMillionth) {
  GeneralTransform group;
  EXPECT_TRUE(group.boundBox().isEmpty());  // no children: the initial box stays
  BoxLeaf& leaf = addTo(group, std::make_unique<BoxLeaf>(BoundBox::axisAligned({1, 1, 1}, {1, 1, 1})));
  EXPECT_EQ(group.boundBox(), BoundBox::axisAligned({1, 1, 1}, {1, 1, 1}));
  // A shift of about 0.0000005 is under the limit of one millionth, so the group keeps its old
  // origin of exactly 1. The next shift, 0.00001, exceeds it and is taken over.
  leaf.setBox(BoundBox::axisAligned({1.0000005f, 1, 1}, {1, 1, 1}));
  EXPECT_EQ(group.boundBox().origin().x, 1.0f);
  leaf.setBox(BoundBox::axisAligned({1.00001f, 1, 1}, {1, 1, 1}));
  EXPECT_EQ(group.boundBox().origin().x, 1.00001f);

  // Taking the last child away keeps the last computed box.
  group.removeChild(0);
  // An empty group has no hull to compute, so code that reads its box must not take it as proof
  // that there are children.
  EXPECT_EQ(group.boundBox().origin().x, 1.00001f);
}

TEST(SceneNodeTest, UpdateWalksLastChildFirstAndSkipsInvisibleGroups) {
  std::vector<std::string> journal;
  auto root = transform("root");
  addTo(*root, std::make_unique<SpyLeaf>("first", journal));
  GeneralTransform& hidden = addTo(*root, transform("hidden"));
  addTo(hidden, std::make_unique<SpyLeaf>("under hidden", journal));
  GeneralTransform& shown = addTo(*root, transform("shown"));
  addTo(shown, std::make_unique<SpyLeaf>("a", journal));
  addTo(shown, std::make_unique<SpyLeaf>("b", journal));
  // 0.003 is below 1/256, so the group counts as invisible although its stored visibility is not
  // zero.
  hidden.setVisibility(0.003f);
  root->update(1.0f);
  // The root's children are first, hidden and shown. The walk starts with shown and reaches b,
  // then a, passes over hidden, and ends with first.
  EXPECT_EQ(journal, (std::vector<std::string>{"b", "a", "first"}));

  journal.clear();
  // The root checks its own visibility too, so nothing at all is updated.
  root->setVisibility(0);
  root->update(2.0f);
  EXPECT_TRUE(journal.empty());
}

class PickTest : public ::testing::Test {
 protected:
  // The debug feature is process-wide state. Resetting it keeps a test that turned it on from
  // changing the results of those that run later.
  void TearDown() override { loop::setDebugFeature(loop::kDebugMdif, 0); }

  // root: "a%b", "%hidden" { "below" }, "last"
  void build() {
    root_ = transform("root");
    addTo(*root_, std::make_unique<SpyLeaf>("a%b", journal_));
    GeneralTransform& hidden = addTo(*root_, transform("%hidden"));
    addTo(hidden, std::make_unique<SpyLeaf>("below", journal_));
    // The two BoxLeaf nodes give their groups the unit box from 0 to 1 at which the test segments
    // are aimed; SpyLeaf sets no box of its own.
    addTo(hidden, std::make_unique<BoxLeaf>());
    addTo(*root_, std::make_unique<BoxLeaf>());
    addTo(*root_, std::make_unique<SpyLeaf>("last", journal_));
  }
  std::vector<std::string> pick(Vec3 p0, Vec3 p1) {
    journal_.clear();
    HitRecord hit;
    root_->rayTest(p0, p1, hit);
    // No leaf in this tree records a hit, so the record must come back with its initial null node
    // and distance 1.0e30.
    EXPECT_EQ(hit.node, nullptr);
    EXPECT_EQ(hit.distance, 1.0e30f);
    return journal_;
  }

  std::vector<std::string> journal_;
  std::unique_ptr<GeneralTransform> root_;
};

TEST_F(PickTest, SegmentsThatMissTheGroupBoxReachNoChild) {
  build();
  // The segment runs through the unit box along x, and the leaves are reached last child first at
  // both levels.
  EXPECT_EQ(pick({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}), (std::vector<std::string>{"last", "below", "a%b"}));
  EXPECT_TRUE(pick({-1, 5, 0.5f}, {2, 5, 0.5f}).empty());
  // The infinite line would enter the box at x = 0, but the segment stops at -0.5. The test has to
  // respect the end point, not only the direction.
  EXPECT_TRUE(pick({-1, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}).empty());  // ends short of the box
  root_->setVisibility(0);
  EXPECT_TRUE(pick({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}).empty());
}

TEST_F(PickTest, WithMdifOnALeadingPercentHidesTheSubtree) {
  // Switched on before the nodes are named and first picked, because the answer is kept once it
  // has been reached.
  loop::setDebugFeature(loop::kDebugMdif, 1);
  build();
  // The group's own name begins with a percent sign, so the walk never reaches "below", whose name
  // has none. In "a%b" the sign is not in front and has no effect.
  EXPECT_EQ(pick({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}), (std::vector<std::string>{"last", "a%b"}));
  // Decided once: turning the feature off later does not bring it back.
  loop::setDebugFeature(loop::kDebugMdif, 0);
  EXPECT_EQ(pick({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}), (std::vector<std::string>{"last", "a%b"}));
}

TEST_F(PickTest, WithMdifOffEveryNameIsPickableForGood) {
  build();
  EXPECT_EQ(pick({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}), (std::vector<std::string>{"last", "below", "a%b"}));
  // The first pick settled the question while the feature was off, so switching it on afterwards
  // hides nothing.
  loop::setDebugFeature(loop::kDebugMdif, 1);
  EXPECT_EQ(pick({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}), (std::vector<std::string>{"last", "below", "a%b"}));
}

TEST(SceneNodeTest, PickSegmentIsCarriedIntoEachGroupFrame) {
  std::vector<std::string> journal;
  GeneralTransform root;
  GeneralTransform& moved = addTo(root, std::make_unique<GeneralTransform>());
  moved.setPosition({100, 0, 0});
  addTo(moved, std::make_unique<BoxLeaf>());
  addTo(moved, std::make_unique<SpyLeaf>("inside", journal));
  HitRecord hit;
  // The group sits at x = 100, so in its frame the segment from 99 to 102 becomes -1 to 2 and
  // crosses the unit box. Without the conversion it would miss.
  root.rayTest({99, 0.5f, 0.5f}, {102, 0.5f, 0.5f}, hit);
  EXPECT_EQ(journal, std::vector<std::string>{"inside"});
  journal.clear();
  // These are the coordinates that would hit in the group's own frame. Given in the root's frame
  // they miss, since the group's box begins at x = 100.
  root.rayTest({-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, hit);
  EXPECT_TRUE(journal.empty());
}

TEST(SceneNodeTest, CloneCopiesFieldsAndChildrenIntoTheSameWorld) {
  // Cloning needs registered constructors to build the copies.
  registerSceneClasses();
  World world;
  GeneralTransform original;
  original.setName(W("top"));
  original.attach(&world);
  original.setVisibility(0.25f);
  original.setPosition({1, 2, 3});
  original.setOrientationAxis({0, 0, 2});
  original.setOrientationAngle(0.5f);
  GeneralTransform& inner = addTo(original, transform("inner"));
  inner.attach(&world);
  inner.setScale({2, 2, 2});
  addTo(original, std::make_unique<BoxLeaf>());  // a kind the factory cannot make

  std::unique_ptr<SceneNode> copy = cloneNode(original);
  ASSERT_NE(copy, nullptr);
  auto* t = dynamic_cast<GeneralTransform*>(copy.get());
  ASSERT_NE(t, nullptr);
  // The copy is an object in its own right: its fields match, but it draws a new id.
  EXPECT_NE(t->id(), original.id());
  EXPECT_EQ(t->name(), W("top"));
  EXPECT_EQ(t->world(), &world);
  EXPECT_EQ(t->visibility(), 0.25f);
  EXPECT_EQ(t->fields(), original.fields());
  EXPECT_EQ(t->localMatrix(), original.localMatrix());
  // The original has two children. The BoxLeaf is left out of the copy, and this does not make the
  // whole clone fail.
  ASSERT_EQ(t->childCount(), 1);
  auto* innerCopy = dynamic_cast<GeneralTransform*>(t->child(0));
  ASSERT_NE(innerCopy, nullptr);
  EXPECT_EQ(innerCopy->name(), W("inner"));
  EXPECT_EQ(innerCopy->scale(), (Vec3{2, 2, 2}));
  EXPECT_EQ(innerCopy->parent(), t);

  BoxLeaf leaf;
  // When the node at the top is itself of a kind that cannot be made, there is nothing to return
  // but null.
  EXPECT_EQ(cloneNode(leaf), nullptr);
}

}  // namespace
}  // namespace kwm::scene
