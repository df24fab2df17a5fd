// The depth bound on node trees as groups enforce it: adding, moving and
// removing children, and the heights that the check relies on.
#include "scene/tree_depth.h"

#include <gtest/gtest.h>

#include <memory>

#include "scene/group_node.h"

namespace kwm::scene {
namespace {

// A chain of `nodes` groups (nodes >= 1); the deepest is returned through
// `deepest`.
std::unique_ptr<GroupNode> chain(int nodes, GroupNode** deepest = nullptr) {
  auto top = std::make_unique<GroupNode>();
  GroupNode* link = top.get();
  for (int i = 1; i < nodes; ++i) {
    auto next = std::make_unique<GroupNode>();
    GroupNode* n = next.get();
    EXPECT_TRUE(link->addChild(std::move(next))) << "at node " << i + 1;
    link = n;
  }
  if (deepest) *deepest = link;
  return top;
}

TEST(TreeDepth, ChainUpToTheBoundAndNoFurther) {
  GroupNode* deepest = nullptr;
  auto root = chain(kMaxTreeDepth, &deepest);
  EXPECT_EQ(root->heightBelow(), kMaxTreeDepth - 1);
  EXPECT_EQ(deepest->depth(), kMaxTreeDepth);
  EXPECT_FALSE(deepest->fitsBelow(GroupNode()));
  EXPECT_FALSE(deepest->addChild(std::make_unique<GroupNode>()));
  EXPECT_EQ(deepest->childCount(), 0);
  EXPECT_EQ(root->heightBelow(), kMaxTreeDepth - 1);
  // The parent of the deepest node still takes a leaf beside it.
  auto* parent = static_cast<GroupNode*>(deepest->parent());
  EXPECT_TRUE(parent->addChild(std::make_unique<GroupNode>()));
  EXPECT_EQ(root->heightBelow(), kMaxTreeDepth - 1);
}

// A subtree moved below a group fits when the group's depth, one level, and
// the subtree's height below its top stay within the bound.
TEST(TreeDepth, MovingASubtreeChecksBothParts) {
  const struct {
    int groupDepth;    // nodes from the root down to the receiving group
    int subtreeNodes;  // nodes on the moved subtree's longest path
    bool fits;
  } cases[] = {
      {1, kMaxTreeDepth - 1, true},
      {1, kMaxTreeDepth, false},
      {kMaxTreeDepth / 2, kMaxTreeDepth / 2, true},
      {kMaxTreeDepth / 2, kMaxTreeDepth / 2 + 1, false},
      {kMaxTreeDepth - 1, 1, true},
      {kMaxTreeDepth - 1, 2, false},
  };
  for (const auto& c : cases) {
    GroupNode* receiver = nullptr;
    auto root = chain(c.groupDepth, &receiver);
    auto subtree = chain(c.subtreeNodes);
    GroupNode* moved = subtree.get();
    EXPECT_EQ(receiver->fitsBelow(*moved), c.fits) << c.groupDepth << " + " << c.subtreeNodes;
    EXPECT_EQ(receiver->addChild(std::move(subtree)), c.fits) << c.groupDepth << " + " << c.subtreeNodes;
    EXPECT_EQ(receiver->childCount(), c.fits ? 1 : 0);
    EXPECT_EQ(root->heightBelow(), c.fits ? c.groupDepth + c.subtreeNodes - 1 : c.groupDepth - 1);
  }
}

TEST(TreeDepth, RemovingTheTallestBranchLowersTheHeightsAbove) {
  auto root = std::make_unique<GroupNode>();
  auto tall = chain(kMaxTreeDepth - 1);
  ASSERT_TRUE(root->addChild(std::move(tall)));
  auto shortBranch = chain(3);
  ASSERT_TRUE(root->addChild(std::move(shortBranch)));
  EXPECT_EQ(root->heightBelow(), kMaxTreeDepth - 1);

  // A second tall subtree cannot go below the short branch's deepest node...
  GroupNode* shortEnd = static_cast<GroupNode*>(root->child(1)->child(0)->child(0));
  auto second = chain(kMaxTreeDepth - 3);
  EXPECT_FALSE(shortEnd->fitsBelow(*second));
  // ... until the short branch is moved out and its own depth drops: the depth
  // counts where a node is, not where it was.
  std::unique_ptr<SceneNode> taken = root->removeChild(1);
  EXPECT_EQ(root->heightBelow(), kMaxTreeDepth - 1) << "the tall branch is still there";
  EXPECT_EQ(taken->heightBelow(), 2);
  EXPECT_TRUE(shortEnd->fitsBelow(*second));

  // Taking the tall branch out leaves a root of height 0.
  std::unique_ptr<SceneNode> tallTaken = root->removeChild(0);
  EXPECT_EQ(root->heightBelow(), 0);
  EXPECT_EQ(tallTaken->heightBelow(), kMaxTreeDepth - 2);
  // The moved branch, now a root itself, carries the second tall subtree to
  // the full depth, and so no longer fits back below the root.
  ASSERT_TRUE(shortEnd->addChild(std::move(second)));
  EXPECT_EQ(taken->heightBelow(), kMaxTreeDepth - 1);
  EXPECT_FALSE(root->addChild(std::move(taken)));
  EXPECT_EQ(root->childCount(), 0);
  EXPECT_EQ(root->heightBelow(), 0);
}

TEST(TreeDepth, ShorterSiblingLeavesHeightsAlone) {
  auto root = std::make_unique<GroupNode>();
  ASSERT_TRUE(root->addChild(chain(5)));
  ASSERT_TRUE(root->addChild(chain(2)));
  EXPECT_EQ(root->heightBelow(), 5);
  // Removing the shorter one changes nothing either.
  root->removeChild(1);
  EXPECT_EQ(root->heightBelow(), 5);
}

}  // namespace
}  // namespace kwm::scene
