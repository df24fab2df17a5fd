#include "world_host.h"

#include <new>

#include "host_state.h"
#include "loop/locks.h"
#include "platform/gdi.h"
#include "scene/material.h"

namespace kwm::host {
namespace {

using loop::LockMode;
using loop::WorldLock;

const WideString& backgroundNodeName() {
  static const WideString name(u"Background");
  return name;
}

const WideString& rootPositionName() {
  static const WideString name(u"RootPosition");
  return name;
}

const WideString& backgroundMaterialName() {
  static const WideString name(u"BackgroundMaterial");
  return name;
}

const WideString& foregroundMaterialName() {
  static const WideString name(u"ForegroundMaterial");
  return name;
}

// Runs requestRepaint on the UI thread for frameRendered.
class RepaintCall final : public loop::CallObject {
 public:
  explicit RepaintCall(WorldHost& host) : host_(host) {}
  void run() override { host_.requestRepaint(); }

 private:
  WorldHost& host_;
};

int32_t rendererFeaturesOf(scene::World& world) {
  WorldLock lock(world.lockHandle());
  return world.rendererFeatures();
}

void hideSceneNode(scene::World* world, scene::SceneNode* (scene::World::*find)(const WideString&) const,
                   const WideString& name) {
  if (!world) return;
  WorldLock lock(world->lockHandle());
  if (scene::SceneNode* node = (world->*find)(name)) node->setVisibility(0.0f);
}

void colourMaterial(scene::World* world, const WideString& name, const ColorRGB& colour) {
  if (!world) return;
  WorldLock lock(world->lockHandle());
  if (auto* material = dynamic_cast<scene::Material*>(world->findMaterial(name))) {
    material->setDiffuseColor(colour);
    material->setAmbientColor(colour);
  }
}

}  // namespace

void CursorHolder::release() {
  if (owned && cursor) plat::DestroyCursor(cursor);
  cursor = nullptr;
  owned = false;
}

WorldHost::WorldHost() : mainThreadCaller_(std::make_unique<loop::MainThreadCaller>()) {}

WorldHost::~WorldHost() = default;

void WorldHost::frameRendered() {
  // The caller deletes the call once it has run, or unrun when it cannot be
  // delivered (the caller's window is gone).
  if (!mainThreadCaller_) return;
  if (auto* call = new (std::nothrow) RepaintCall(*this)) mainThreadCaller_->send(call);
}

void WorldHost::startWorld() {
  if (!world_) return;
  setRendererFeatures(rendererFeaturesOf(*world_));
  world_->requestUpdate();
  worldStarted_ = true;
}

void WorldHost::completeWorld() {
  if (world_) world_->requestUpdate();
  worldCompleted_ = true;
}

void WorldHost::deliverUpdate(float t) { static_cast<void>(t); }

void WorldHost::flushListenerEvents() {}

void WorldHost::setTransparent(bool transparent) {
  transparent_ = transparent;
  if (transparent && !worldStarted_) hideProgressBackground();
}

void WorldHost::setRendererFeatures(int32_t features) {
  if (!world_) return;
  WorldLock lock(world_->lockHandle());
  world_->setRendererFeatures(features);
}

void WorldHost::startUnimportantDownloads() {
  if (world_) world_->downloadTracker().allowUnimportant();
}

void WorldHost::initialise() {
  world_ = createWorld();
  setTransparent(transparent_);
  setProgressByteCount(0);
}

void WorldHost::shutdown() {
  shuttingDown_ = true;
  // The thread may be sending a repaint to this thread: the stop delivers it.
  if (world_) world_->updateThread().stop();
  world_.reset();
  mainThreadCaller_.reset();
}

std::unique_ptr<scene::World> WorldHost::createWorld() {
  auto world = std::make_unique<scene::World>();
  world->setUpdateHost(this);
  return world;
}

void WorldHost::setProgressBackgroundColour(const ColorRGB& colour) {
  colourMaterial(world_.get(), backgroundMaterialName(), colour);
}

void WorldHost::setProgressForegroundColour(const ColorRGB& colour) {
  colourMaterial(world_.get(), foregroundMaterialName(), colour);
}

void WorldHost::hideProgressBackground() {
  hideSceneNode(world_.get(), &scene::World::findBackgroundNode, backgroundNodeName());
}

void WorldHost::hideProgressRoot() { hideSceneNode(world_.get(), &scene::World::findSceneNode, rootPositionName()); }

void WorldHost::downloadItemReady(scene::World& world, scene::ObjectKind kind, scene::WorldObject* item) {
  // Other items are reported to page scripts, which the listener dispatcher does.
  static_cast<void>(item);
  if (kind != scene::ObjectKind::world || &world != pendingWorld_.get()) return;
  setRendererFeatures(rendererFeaturesOf(world));
  replaceWorldByPending();
  worldStarted_ = true;
  world_->requestUpdate();
}

void WorldHost::downloadItemComplete(scene::World& world, scene::ObjectKind kind, scene::WorldObject* item) {
  static_cast<void>(item);
  if (!worldStarted_ || !world_) return;
  if (kind != scene::ObjectKind::world) {
    // The item's arrival may change what the shown world draws.
    world_->requestUpdate();
  } else if (&world == world_.get()) {
    completeWorld();
  }
}

scene::World* WorldHost::createPendingWorld() {
  pendingWorld_ = createWorld();
  return pendingWorld_.get();
}

bool WorldHost::replaceWorldByPending() {
  if (!pendingWorld_) return false;
  const bool threadRan = world_ && world_->updateThread().isRunning();
  if (threadRan) {
    world_->setUpdatesDisabled(true);
    world_->updateThread().stop();
  }
  std::unique_ptr<scene::World> old;
  if (world_) {
    WorldLock lock(world_->lockHandle(), LockMode::plain);
    old = std::move(world_);
    world_ = std::move(pendingWorld_);
  } else {
    world_ = std::move(pendingWorld_);
  }
  old.reset();

  setRendererFeatures(rendererFeaturesOf(*world_));
  world_->resetClock();
  if (threadRan) {
    world_->setUpdatesDisabled(false);
    if (!world_->updateThread().isRunning()) world_->updateThread().start();
  }
  return true;
}

}  // namespace kwm::host
