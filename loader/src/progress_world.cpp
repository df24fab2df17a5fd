/*
 * Loads the world that shows download progress and drives its animations. The world comes from a
 * byte span or an embedded resource and is decoded in one go. The display finds its bar and
 * animations by name on each call, and a part that is not found is skipped. setDownloadSize must
 * supply a nonzero size before showProgress has any effect.
 */
#include "loader/progress_world.h"

#include <algorithm>

#include "loader/host_world_decoder.h"
#include "scene/animation.h"

namespace kwm::loader {

namespace {

const WideString& barName() {
  static const WideString name = WideString::fromUtf8("ProgressBarTransform");
  return name;
}

scene::Animation* animation(scene::World& world, const char* name) {
  return world.findAnimation(WideString::fromUtf8(name));
}

}  // namespace

bool loadProgressWorld(scene::World& world, std::span<const uint8_t> resource) {
  if (resource.empty()) return false;
  HostWorldDecoder decoder(world, world.downloadTracker(), true);
  const bool consumed = decoder.consume(resource.data(), resource.size());
  // finish stands first so that it runs even when consume failed; both must succeed.
  return decoder.finish() && consumed;
}

bool loadProgressWorld(scene::World& world, const plat::ResourceTable& resources) {
  const plat::ResourceEntry* entry =
      plat::findResource(resources, kProgressWorldResourceType, kProgressWorldResourceId);
  if (!entry || !entry->data) return false;
  return loadProgressWorld(world, std::span<const uint8_t>(entry->data, entry->size));
}

void ProgressDisplay::setDownloadSize(uint32_t bytes) {
  size_ = bytes;
  // With an unknown size the bar is left as it is, and showProgress returns early, which also
  // avoids a division by zero.
  if (bytes == 0) return;
  scene::SceneNode* bar = world_.findSceneNode(barName());
  if (!bar) return;
  bar->setVisibility(1.0f);
  if (scene::Animation* progress = animation(world_, "Progress")) {
    const float now = world_.time();
    // Started and at once paused: from here showProgress sets the position, not the clock.
    progress->start(now);
    progress->pause(now);
  }
}

void ProgressDisplay::showProgress(uint32_t received) {
  if (size_ == 0) return;
  scene::Animation* progress = animation(world_, "Progress");
  if (!progress) return;
  // 64 bits: received x 100 overflows 32 bits from 43 MB on.
  const uint64_t percent = std::min<uint64_t>(uint64_t{received} * 100 / size_, 100);
  const float start = progress->animStartTime();
  const float end = progress->animEndTime();
  // For an animation from 2 to 6 and 30 of 120 bytes, percent is 25 and t is 2 + 4 * 25 * 0.01 =
  // 3. The outer min keeps float rounding from passing the end.
  const float t = std::min(start + (end - start) * static_cast<float>(percent) * 0.01f, end);
  progress->setUpdateTime(t);
  world_.requestUpdate();
}

void ProgressDisplay::showError() {
  scene::Animation* idle = animation(world_, "AutoAnimation");
  scene::Animation* progress = animation(world_, "Progress");
  scene::Animation* error = animation(world_, "Error");
  if (scene::SceneNode* bar = world_.findSceneNode(barName())) bar->setVisibility(0.0f);
  if (progress) progress->stop();
  if (idle) {
    idle->pause();
    // Rewound before it is stopped below.
    idle->setUpdateTime(idle->animStartTime());
    world_.requestUpdate();
    idle->stop();
  }
  if (error) error->start(world_.time());
}

}  // namespace kwm::loader
