// Every walk over a tree at the depth bound, each on a thread with the stack
// that its thread has in the module: the update thread's fixed size for the
// frame and the update walk, and 1 MiB (the smallest UI-thread stack the bound
// is derived for) for the rest. A walk that needed more would end the test
// with a signal.
#include "scene/tree_depth.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "geometry/primitives.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loop/update_thread.h"
#include "platform/sync.h"
#include "scene_support.h"

namespace kwm::renderer::test {
namespace {

constexpr std::size_t kUiThreadStack = std::size_t{1} << 20;

// Runs `work` on a thread of `stackSize` bytes and waits for it to end.
void onThread(std::size_t stackSize, std::function<void()> work) {
  plat::DWORD id = 0;
  plat::HANDLE thread = plat::beginThreadEx(
      [](void* argument) -> unsigned {
        (*static_cast<std::function<void()>*>(argument))();
        return 0;
      },
      &work, 0, &id, stackSize);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(plat::WaitForSingleObject(thread, plat::INFINITE), plat::WAIT_OBJECT_0);
  plat::CloseHandle(thread);
}

// The test world's root (depth 1) holds a chain of transforms whose deepest
// holds a lit box: the box is the bound's last level.
struct DeepWorld {
  TestWorld t;
  geometry::BoxPrimitive* box = nullptr;

  DeepWorld() {
    t.pointLight({0.0f, 0.0f, 6.0f});
    scene::Material& m = t.material("box", {0.8f, 0.8f, 0.8f});
    scene::SceneNode* link = t.root;
    for (int level = 2; level < scene::kMaxTreeDepth; ++level) link = &t.transform(*link, {});
    auto b = std::make_unique<geometry::BoxPrimitive>();
    b->setName(W("deepest"));
    EXPECT_TRUE(b->setMaterial(0, &m));
    box = &adopt(*link, std::move(b), t.world);
    EXPECT_EQ(box->depth(), scene::kMaxTreeDepth);
    // One more level is refused.
    auto twoLevels = std::make_unique<scene::GroupNode>();
    EXPECT_TRUE(twoLevels->addChild(std::make_unique<scene::GroupNode>()));
    EXPECT_FALSE(static_cast<scene::GroupNode*>(link)->addChild(std::move(twoLevels)));
  }
};

TEST(TreeDepthWalks, FrameAndUpdateOnTheUpdateThreadsStack) {
  DeepWorld w;
  SoftwareRenderer r(&w.t.world);
  r.setSize(32, 32);
  bool drawn = false;
  onThread(loop::kUpdateThreadStackSize, [&] {
    // The bounds are dirty: the frame's culling recomputes them all.
    drawn = r.renderFrame();
    w.t.world.sceneRoot()->update(1.0f);
  });
  EXPECT_TRUE(drawn);
  EXPECT_GT(r.statistics().drawnPolygons(), 0);
  const Image picture = renderAndPaint(r);
  EXPECT_NE(picture.pixels[16 * 32 + 16] & 0xFFFFFFu, 0u) << "the box covers the middle";
}

TEST(TreeDepthWalks, UiWalksOnOneMebibyte) {
  loader::registerRecordClasses();
  DeepWorld w;
  SoftwareRenderer r(&w.t.world);
  r.setSize(32, 32);
  ASSERT_TRUE(r.renderFrame());
  scene::World& world = w.t.world;
  scene::HitRecord hit;
  scene::SceneNode* byName = nullptr;
  scene::SceneNode* byId = nullptr;
  std::unique_ptr<scene::SceneNode> copy;
  std::vector<uint8_t> saved;
  onThread(kUiThreadStack, [&] {
    r.pick(16, 16, hit);
    w.box->markBoundDirty();
    world.sceneRoot()->boundBox();
    byName = world.findSceneNode(W("deepest"));
    byId = world.findSceneNodeById(w.box->id());
    world.sceneRoot()->resolveReferences();
    scene::SceneNode& root = *world.sceneRoot();
    copy = scene::cloneNode(*root.child(root.childCount() - 1));
    saved = loader::WorldStateWriter(world).write();
    world.setSceneRoot(nullptr);
  });
  EXPECT_EQ(hit.node, w.box);
  EXPECT_EQ(byName, w.box);
  EXPECT_EQ(byId, w.box);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->heightBelow(), scene::kMaxTreeDepth - 2);
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(world.sceneRoot(), nullptr);
  onThread(kUiThreadStack, [&] { copy.reset(); });
}

}  // namespace
}  // namespace kwm::renderer::test
