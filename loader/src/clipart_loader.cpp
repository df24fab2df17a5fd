/*
 * Decodes clipart content from a byte stream into a sub-world, then moves that content into the
 * clipart itself. A load object feeds chunks to its decoder through consume, closes the stream
 * with finish, and hands the result over in adopt, in that order. The handover empties the
 * sub-world: nodes below its top-level general transforms, then materials, images and animations
 * change owner. One shared loader object creates the loads once it has been registered with the
 * scene code.
 */
#include "loader/clipart_loader.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "loader/clipart_world_decoder.h"
#include "loop/locks.h"
#include "scene/general_transform.h"
#include "scene/group_node.h"

namespace kwm::loader {
namespace {

class ClipartLoad final : public scene::SubWorldLoad {
 public:
  ClipartLoad(scene::Clipart& clipart, scene::World& subWorld, scene::DownloadTracker& tracker)
      : clipart_(clipart), subWorld_(subWorld), decoder_(subWorld, tracker) {}

  bool consume(const uint8_t* bytes, std::size_t count) override { return decoder_.consume(bytes, count); }

  bool finish() override {
    // A second call returns false even when the first one succeeded, so a caller must keep the
    // first result.
    if (finished_) return false;
    finished_ = true;
    // The decoder installs the sub-world and starts its downloads.
    installed_ = decoder_.finish();
    return installed_;
  }

  void adopt() override {
    // Without a successful finish there is nothing to hand over, and a repeated call would drop
    // the content adopted by the first.
    if (!installed_ || adopted_) return;
    adopted_ = true;
    adoptSubWorld(clipart_, subWorld_);
  }

 private:
  // Both are held by reference, so the clipart and the sub-world must outlive this load.
  scene::Clipart& clipart_;
  scene::World& subWorld_;
  ClipartWorldDecoder decoder_;
  bool finished_ = false;
  bool installed_ = false;
  bool adopted_ = false;
};

class ClipartLoader final : public scene::SubWorldLoader {
 public:
  std::unique_ptr<scene::SubWorldLoad> beginLoad(scene::Clipart& clipart, scene::World& subWorld,
                                                 scene::DownloadTracker& tracker) override {
    return std::make_unique<ClipartLoad>(clipart, subWorld, tracker);
  }
};

// Takes the last entry of a world list.
template <class T>
std::unique_ptr<T> popLast(std::vector<std::unique_ptr<T>>& list) {
  // The list must not be empty; the callers' loops test that first. A list [a, b, c] is handed
  // over as c, b, a.
  std::unique_ptr<T> last = std::move(list.back());
  list.pop_back();
  return last;
}

}  // namespace

void installClipartLoader() {
  // A function static, so the registered pointer stays valid after this function returns.
  static ClipartLoader loader;
  scene::setSubWorldLoader(&loader);
}

void adoptSubWorld(scene::Clipart& clipart, scene::World& subWorld) {
  std::optional<loop::WorldLock> containing;
  // The containing world is locked before the sub-world; code that takes both locks in the
  // opposite order could deadlock with this. A clipart in no world needs only the second lock.
  if (scene::World* w = clipart.world()) containing.emplace(w->lockHandle());
  loop::WorldLock sub(subWorld.lockHandle());

  // Must come before the handover below, or it would drop the new content too.
  clipart.dropAdoptedContent();

  // A root that is missing or not a group contributes no nodes, but the lists further down are
  // still handed over.
  if (auto* root = dynamic_cast<scene::GroupNode*>(subWorld.sceneRoot())) {
    // Counting down keeps the remaining indexes valid while children are removed. With transforms
    // T0(a, b) and T1(c), the nodes are handed over as c, a, b.
    for (int i = root->childCount(); i-- > 0;) {
      std::unique_ptr<scene::SceneNode> child = root->removeChild(i);
      // A child of another kind is already detached here and is destroyed with `child`.
      if (child->kind() != scene::ObjectKind::generalTransform) continue;
      auto& transform = static_cast<scene::GroupNode&>(*child);
      // Taken from the back (each removal is then cheap) and handed over in
      // child order.
      std::vector<std::unique_ptr<scene::SceneNode>> moved;
      while (transform.childCount() > 0) moved.push_back(transform.removeChild(transform.childCount() - 1));
      for (auto node = moved.rbegin(); node != moved.rend(); ++node) clipart.adoptChild(std::move(*node));
      // Checked before the transform goes: a channel's targets read as none
      // once their object is released.
      for (const auto& animation : subWorld.animations()) animation->removeChannelsTargeting(*child);
    }
  }
  subWorld.setSceneRoot(nullptr);

  while (!subWorld.materials().empty()) clipart.adoptMaterial(popLast(subWorld.materials()));
  while (!subWorld.images().empty()) clipart.adoptImage(popLast(subWorld.images()));
  while (!subWorld.animations().empty()) clipart.adoptAnimation(popLast(subWorld.animations()));
}

}  // namespace kwm::loader
