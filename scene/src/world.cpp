#include "scene/world.h"

namespace kwm::scene {

using loop::LockMode;
using loop::StateLock;
using loop::WorldLock;

World::World()
    : worldLock_(plat::CreateMutexA(nullptr, plat::FALSE, nullptr)),
      stateMutex_(plat::CreateMutexA(nullptr, plat::FALSE, nullptr)),
      updateThread_(std::make_unique<loop::UpdateThread>(*this)) {}

World::~World() {
  updateThread_->stop();
  {
    WorldLock lock(worldLock_);
    sceneRoot_.reset();
    animations_.clear();
  }
  updateThread_.reset();
  plat::CloseHandle(stateMutex_);
  plat::CloseHandle(worldLock_);
}

void World::requestUpdate() {
  StateLock lock(stateMutex_);
  if (flags_.updating) {
    // The running update's thread arms the frame timer when it ends.
    flags_.updateAgain = true;
    flags_.updatePending = false;
    return;
  }
  // A frame waiting to be presented holds the wake-up back until frameConsumed;
  // a pending update already has its wake-up.
  if (!flags_.frameReady && !flags_.updatePending) updateThread_->wake();
  flags_.updatePending = true;
  flags_.updateAgain = false;
}

void World::frameConsumed() {
  // Called from inside a paint, which a sent message must not re-enter.
  StateLock lock(stateMutex_, LockMode::plain);
  if (flags_.updatePending && flags_.frameReady) updateThread_->wake();
  flags_.frameReady = false;
}

bool World::wantsAnotherUpdate() {
  StateLock lock(stateMutex_);
  return flags_.updateAgain && !flags_.updatesDisabled;
}

void World::setUpdatesDisabled(bool disabled) {
  StateLock lock(stateMutex_);
  flags_.updatesDisabled = disabled;
  if (!disabled) {
    flags_.updateAgain = false;
    flags_.updatePending = false;
    requestUpdate();  // re-enters the state mutex
  }
}

bool World::updatesDisabled() {
  StateLock lock(stateMutex_);
  return flags_.updatesDisabled;
}

UpdateFlags World::updateFlags() {
  StateLock lock(stateMutex_);
  return flags_;
}

void World::update() {
  {
    StateLock lock(stateMutex_);
    // Flags stay as they are, so enabling again finds the state it left.
    if (flags_.updatesDisabled) return;
    flags_.updateAgain = false;
    flags_.updatePending = false;
    flags_.frameReady = false;
    flags_.updating = true;
  }
  float t = 0;
  {
    WorldLock lock(worldLock_);
    t = time();
    timeLastUpdate_ = t;
    // Counted once: what the animations do cannot lengthen this frame's walk.
    const size_t count = animations_.size();
    for (size_t i = 0; i < count; ++i) {
      animations_[i]->update(t);
      animations_[i]->fireEvents(t);
    }
  }
  // Listeners run on the UI thread, which may be waiting for the world lock.
  if (host_) {
    host_->flushListenerEvents();
    host_->deliverUpdate(t);
  }
  {
    WorldLock lock(worldLock_);
    if (sceneRoot_) sceneRoot_->update(t);
  }
  {
    StateLock lock(stateMutex_);
    flags_.updating = false;
    flags_.frameReady = true;
  }
  if (host_) host_->frameRendered();
}

void World::setMaxFrameRate(float rate) {
  maxFrameRate_ = rate;
  timePerFrame_ = rate > 0.01f ? 1.0f / rate : 0.0f;
}

float World::timePerFrame() {
  WorldLock lock(worldLock_);
  return timePerFrame_;
}

float World::timeLastUpdate() {
  WorldLock lock(worldLock_);
  return timeLastUpdate_;
}

void World::resetClock() {
  WorldLock lock(worldLock_);
  timeLastUpdate_ = 0;
  updateThread_->frameTimer().restartClock();
}

}  // namespace kwm::scene
