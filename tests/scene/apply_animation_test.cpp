/*
 * Checks World::applyAnimation, which copies a named animation under a new name and picks the
 * copy's targets by replacing text in the names of the old ones. The fixture builds a small tree,
 * two materials and the animation "spin", whose channels move two nodes and fade one material. The
 * results expected here are 0 for a copy made, 1 for an unknown source, 2 for a name already
 * taken, 3 for a kind that cannot be constructed and 4 when no target is left.
 */
#include <gtest/gtest.h>

#include "content_test_support.h"
#include "scene/animation.h"
#include "scene/animation_url.h"
#include "scene/channel_kinds.h"
#include "scene/general_transform.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

using content::W;

class ApplyAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copying constructs its objects through the shared factory. Registering before each test also
    // undoes what an earlier test changed there.
    registerSceneClasses();
    auto root = std::make_unique<GeneralTransform>();
    root->setName(W("root"));
    for (auto [group, leaves] :
         {std::pair{"left", std::pair{"arm1", "arm2"}}, std::pair{"right", std::pair{"hand1", "hand2"}}}) {
      auto g = std::make_unique<GeneralTransform>();
      g->setName(W(group));
      for (const char* leaf : {leaves.first, leaves.second}) {
        auto t = std::make_unique<GeneralTransform>();
        t->setName(W(leaf));
        g->addChild(std::move(t));
      }
      root->addChild(std::move(g));
    }
    // The tree and the materials go into the world before the animation is built, because its
    // targets are looked up there by name.
    world_.setSceneRoot(std::move(root));
    for (const char* name : {"paint1", "paint2"}) {
      auto m = std::make_unique<Material>();
      m->setName(W(name));
      world_.materials().push_back(std::move(m));
    }

    // These settings are picked to be recognisable, so that one the copy failed to take over would
    // show.
    auto spin = std::make_unique<Animation>();
    spin->setName(W("spin"));
    spin->attach(&world_);
    spin->setAnimEndTime(4);
    spin->setSpeed(-2);
    spin->setLoops(3);
    spin->setBounce(true);
    spin->setStartTime(1.5f);
    spin->addEvent(W("half"), 2);
    auto move = std::make_unique<Vec3Channel>(ObjectKind::positionChannel);
    move->addTarget(node("left", "arm1"));
    move->addTarget(node("right", "hand1"));
    auto fade = std::make_unique<FloatChannel>(ObjectKind::opacityChannel);
    fade->addTarget(world_.findMaterial(W("paint1")));
    // The pointer stays valid after the move below: the channel then belongs to the animation, and
    // the animation to the world.
    move_ = move.get();
    spin->addChannel(std::move(move));
    spin->addChannel(std::move(fade));
    world_.animations().push_back(std::move(spin));
  }

  // The search starts at the group, so a leaf is found only under the side that is named.
  WorldObject* node(const char* group, const char* leaf) {
    return World::findNodeUnder(world_.findSceneNode(W(group)), W(leaf));
  }
  int apply(const char* find, const char* replace, const char* start = "", const char* name = "copy") {
    // An empty start text searches the whole world.
    return world_.applyAnimation(W("spin"), W(name), W(find), W(replace), W(start));
  }
  static std::vector<WorldObject*> targets(const AnimationChannel& c) {
    std::vector<WorldObject*> out;
    for (int i = 0; i < c.targetCount(); ++i) out.push_back(c.target(i));
    return out;
  }

  World world_;
  AnimationChannel* move_ = nullptr;
};

TEST_F(ApplyAnimationTest, EmptyTextsCopyWithTheSameTargets) {
  ASSERT_EQ(apply("", ""), 0);
  Animation* copy = world_.findAnimation(W("copy"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(world_.animationCount(), 2);
  EXPECT_EQ(copy->world(), &world_);
  EXPECT_EQ(copy->animEndTime(), 4.0f);
  EXPECT_EQ(copy->speed(), -2.0f);
  EXPECT_EQ(copy->loops(), 3);
  EXPECT_TRUE(copy->bounce());
  EXPECT_EQ(copy->startTime(), 1.5f);
  EXPECT_EQ(copy->eventTime(W("half")), 2.0f);
  ASSERT_EQ(copy->channelCount(), 2);
  EXPECT_EQ(copy->channel(0)->kind(), ObjectKind::positionChannel);
  // A copied channel must belong to the copy. An owner left at the source would tie it to the
  // wrong animation.
  EXPECT_EQ(copy->channel(0)->owner(), copy);
  EXPECT_EQ(targets(*copy->channel(0)), targets(*move_));
  EXPECT_EQ(targets(*copy->channel(1)), std::vector<WorldObject*>{world_.findMaterial(W("paint1"))});

  // The first call took the name "copy", so repeating it is refused.
  EXPECT_EQ(apply("", ""), 2);
  EXPECT_EQ(world_.applyAnimation(W("missing"), W("other"), W(""), W(""), W("")), 1);
}

TEST_F(ApplyAnimationTest, OnlyOneTextEmptySkipsEveryTarget) {
  EXPECT_EQ(apply("arm", ""), 4);
  EXPECT_EQ(apply("", "arm"), 4);
  // A failed call leaves nothing behind in the world, so the name stays free.
  EXPECT_EQ(world_.findAnimation(W("copy")), nullptr);
  EXPECT_EQ(world_.animationCount(), 1);
}

TEST_F(ApplyAnimationTest, FindAndReplaceRetargetsNodesAndMaterials) {
  ASSERT_EQ(apply("1", "2"), 0);
  Animation* copy = world_.findAnimation(W("copy"));
  ASSERT_EQ(copy->channelCount(), 2);
  // arm1 becomes arm2 and hand1 becomes hand2, each found by its new name and not by its place in
  // the tree.
  EXPECT_EQ(targets(*copy->channel(0)),
            (std::vector<WorldObject*>{node("left", "arm2"), node("right", "hand2")}));
  EXPECT_EQ(targets(*copy->channel(1)), std::vector<WorldObject*>{world_.findMaterial(W("paint2"))});

  // Under "right", nodes are found in that subtree (materials are always
  // found among the world's).
  ASSERT_EQ(apply("1", "2", "right", "right copy"), 0);
  Animation* right = world_.findAnimation(W("right copy"));
  // arm2 lies under "left", outside the searched subtree, so only the second target is kept.
  EXPECT_EQ(targets(*right->channel(0)), std::vector<WorldObject*>{node("right", "hand2")});
  // A start node that does not exist finds no node.
  ASSERT_EQ(apply("1", "2", "nowhere", "third"), 0);
  // The position channel lost both its targets and is dropped whole. The opacity channel, whose
  // material is found regardless of the start node, is enough for the copy to succeed.
  ASSERT_EQ(world_.findAnimation(W("third"))->channelCount(), 1);
  EXPECT_EQ(world_.findAnimation(W("third"))->channel(0)->kind(), ObjectKind::opacityChannel);
  // No node is called leg1, but the name "copy" is taken and that is the result reported.
  EXPECT_EQ(apply("arm", "leg"), 2);
  // A target whose name lacks the find text is skipped, the others kept.
  ASSERT_EQ(world_.applyAnimation(W("copy"), W("partial"), W("hand"), W("arm"), W("")), 0);
  // The source here is the first copy, which targets arm2, hand2 and paint2. Only hand2 contains
  // "hand", and it turns into arm2 from the other group. The material channel has no target left.
  EXPECT_EQ(targets(*world_.findAnimation(W("partial"))->channel(0)),
            std::vector<WorldObject*>{node("left", "arm2")});
  EXPECT_EQ(apply("xyz", "abc", "", "fourth"), 4);
}

TEST_F(ApplyAnimationTest, StreamedAnimationsCopyTheirStreamSettings) {
  auto streamed = std::make_unique<AnimationURL>();
  streamed->setName(W("stream"));
  streamed->attach(&world_);
  streamed->setUrl(W("walk.kwa"));
  streamed->setImportant(true);
  streamed->setPreload(0.5f);
  auto channel = std::make_unique<FloatChannel>(ObjectKind::opacityChannel);
  channel->addTarget(world_.findMaterial(W("paint2")));
  streamed->addStreamChannel(std::move(channel), {5, 0, 10});
  world_.animations().push_back(std::move(streamed));
  ASSERT_EQ(world_.applyAnimation(W("stream"), W("stream copy"), W(""), W(""), W("")), 0);
  // The lookup returns the base type, so the cast shows that the copy was built as a streamed
  // animation and not as a plain one.
  auto* copy = dynamic_cast<AnimationURL*>(world_.findAnimation(W("stream copy")));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->url(), W("walk.kwa"));
  EXPECT_TRUE(copy->important());
  EXPECT_EQ(copy->preload(), 0.5f);
  ASSERT_NE(copy->streamChannel(0), nullptr);
  EXPECT_EQ(*copy->streamChannel(0), (AnimationURL::StreamChannel{5, 0, 10}));
}

TEST_F(ApplyAnimationTest, AKindWithoutAConstructorGivesThree) {
  // This takes the constructor away in the factory that all tests share, so it has to be
  // registered again before the test ends.
  objectFactory().registerKind(ObjectKind::animation, nullptr);
  EXPECT_EQ(apply("", ""), 3);
  registerSceneClasses();
  // Success with the same name also shows that the failed call did not take it.
  EXPECT_EQ(apply("", ""), 0);
}

}  // namespace
}  // namespace kwm::scene
