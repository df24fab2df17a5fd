/*
 * Turns the state of a download into visibility and animation time in a world. Objects are looked
 * up by name under the world lock on each call, so nothing is cached between calls and a replaced
 * world needs no reset. showProgressBar leaves the progress animation started but paused, and
 * showProgress then moves it by setting its time directly.
 */
#include "progress_display.h"

#include <algorithm>

#include "core/wide_string.h"
#include "loop/locks.h"
#include "scene/animation.h"
#include "scene/world.h"

namespace kwm::host {
namespace {

const WideString& barName() {
  static const WideString name(u"ProgressBarTransform");
  return name;
}

const WideString& progressName() {
  static const WideString name(u"Progress");
  return name;
}

const WideString& autoName() {
  static const WideString name(u"AutoAnimation");
  return name;
}

const WideString& errorName() {
  static const WideString name(u"Error");
  return name;
}

scene::SceneNode* findBar(const scene::World& world) { return scene::World::findNodeUnder(world.sceneRoot(), barName()); }

}  // namespace

void showProgressBar(scene::World& world) {
  loop::WorldLock lock(world.lockHandle());
  scene::SceneNode* bar = findBar(world);
  if (!bar) return;
  bar->setVisibility(1.0f);
  if (scene::Animation* progress = world.findAnimation(progressName())) {
    const float now = world.time();
    progress->start(now);
    // Paused at its own start time, so the animation stands still until showProgress sets a time.
    progress->pause(now);
  }
}

void showProgress(scene::World& world, uint32_t received, uint32_t size) {
  if (size == 0) return;
  {
    loop::WorldLock lock(world.lockHandle());
    scene::Animation* progress = world.findAnimation(progressName());
    if (!progress) return;
    // The 64-bit product matters: in 32 bits, received * 100 would wrap from 42,949,673 bytes on.
    // The division drops fractions, so 1 of 3 bytes gives 33.
    const uint64_t percent = uint64_t{received} * 100 / size;
    const float start = progress->animStartTime();
    const float end = progress->animEndTime();
    const float fraction = static_cast<float>(std::min<uint64_t>(percent, 100)) * 0.01f;
    // With start 10, end 14 and 50 of 200 bytes, percent is 25 and the time becomes 11. The outer
    // min keeps float rounding from passing the end.
    progress->setUpdateTime(std::min(start + (end - start) * fraction, end));
  }
  world.requestUpdate();
}

void showError(scene::World& world) {
  loop::WorldLock lock(world.lockHandle());
  scene::Animation* autoAnimation = world.findAnimation(autoName());
  scene::Animation* progress = world.findAnimation(progressName());
  scene::Animation* error = world.findAnimation(errorName());
  if (scene::SceneNode* bar = findBar(world)) bar->setVisibility(0.0f);
  if (progress) progress->stop();
  if (autoAnimation) {
    autoAnimation->pause();
    autoAnimation->setUpdateTime(autoAnimation->animStartTime());
    world.requestUpdate();
    autoAnimation->stop();
  }
  if (error) error->start(world.time());
}

}  // namespace kwm::host
