#include "loader/host_world_decoder.h"

#include "loop/locks.h"

namespace kwm::loader {

HostWorldDecoder::HostWorldDecoder(scene::World& world, scene::DownloadTracker& tracker, bool installAtOnce,
                                   WorldLoadListener* listener, const scene::ObjectFactory& factory)
    : WorldStreamDecoder(world, tracker, installAtOnce, factory), listener_(listener) {
  tracker.setListener(this);
}

HostWorldDecoder::~HostWorldDecoder() {
  if (tracker().listener() == this) tracker().setListener(nullptr);
}

void HostWorldDecoder::install() {
  if (installed()) return;
  scene::World& w = world();
  loop::UpdateThread& thread = w.updateThread();
  // The thread must not be waiting for the world lock that the rebuild holds,
  // so it is stopped before and without the lock.
  const bool wasRunning = thread.isRunning();
  if (wasRunning) {
    w.setUpdatesDisabled(true);
    thread.stop();
  }
  installContent();
  w.resetClock();
  if (wasRunning) thread.start();
}

void HostWorldDecoder::importantReady() {
  scene::World& w = world();
  scene::DownloadTracker& downloads = tracker();
  install();
  {
    loop::WorldLock lock(w.lockHandle());
    if (scene::SceneNode* root = w.sceneRoot()) root->resolveReferences();
  }
  if (listener_) listener_->worldReady(w);
  w.requestUpdate();
  if (downloads.unimportantAllowed()) downloads.startUnimportant();
}

void HostWorldDecoder::allComplete() {
  scene::World& w = world();
  WorldLoadListener* listener = listener_;
  w.requestUpdate();
  // Last: the host may release this decoder now.
  if (listener) listener->worldComplete(w);
}

}  // namespace kwm::loader
