/*
 * Carries an instance from its first world, which shows download progress, to the streamed world
 * that replaces it, and on to shutdown. createPendingWorld builds the replacement beside the
 * current world, and streamData and streamEnd feed its decoder. When that world reports ready,
 * downloadItemReady swaps it in, settles the renderer and raises the start event; its completion
 * later releases the decoder. worldStarted_ divides the two phases: before it is set, bytes count
 * as progress, and afterwards the items of a world raise listener events.
 */
#include "world_host.h"

#include <new>

#include "device/direct3d_renderer.h"
#include "device/gl_device.h"
#include "host_state.h"
#include "images/image_cursor.h"
#include "images/image_shadow_map.h"
#include "loader/progress_world.h"
#include "loop/locks.h"
#include "platform/gdi.h"
#include "platform/window.h"
#include "renderer/features.h"
#include "renderer/software_renderer.h"
#include "scene/image.h"
#include "scene/material.h"
#include "standard_cursors.h"

namespace kwm::host {
namespace {

using loop::LockMode;
using loop::WorldLock;

// Every image of the world stops what it plays (a video and its sound).
void stopImages(scene::World* world) {
  // Null is accepted because callers pass currentWorld() untested.
  if (!world) return;
  WorldLock lock(world->lockHandle());
  for (const auto& object : world->images())
    if (auto* image = dynamic_cast<scene::Image*>(object.get())) image->stop();
}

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
  // Keeps a plain reference, so the host must still exist when the UI thread runs the call.
  explicit RepaintCall(WorldHost& host) : host_(host) {}
  void run() override { host_.requestRepaint(); }

 private:
  WorldHost& host_;
};

// The lock ends with this function. Callers hand the copied flags to setRendererFeatures, which
// takes the lock itself.
int32_t rendererFeaturesOf(scene::World& world) {
  WorldLock lock(world.lockHandle());
  return world.rendererFeatures();
}

// The lookup is a parameter because the background and the root are found by different World
// methods. Hiding sets visibility to 0 and leaves the node in the world.
void hideSceneNode(scene::World* world, scene::SceneNode* (scene::World::*find)(const WideString&) const,
                   const WideString& name) {
  if (!world) return;
  WorldLock lock(world->lockHandle());
  if (scene::SceneNode* node = (world->*find)(name)) node->setVisibility(0.0f);
}

void colourMaterial(scene::World* world, const WideString& name, const ColorRGB& colour) {
  if (!world) return;
  WorldLock lock(world->lockHandle());
  // The cast gives null both for a name not found and for an object of another type, and the world
  // then stays as it is.
  if (auto* material = dynamic_cast<scene::Material*>(world->findMaterial(name))) {
    material->setDiffuseColor(colour);
    material->setAmbientColor(colour);
  }
}

}  // namespace

void CursorHolder::release() {
  // A cursor that is not owned is merely forgotten. Both fields are cleared either way, so a
  // second release does nothing.
  if (owned && cursor) plat::DestroyCursor(cursor);
  cursor = nullptr;
  owned = false;
}

// ---- WorldDownloads ----

bool WorldDownloads::startDownload(const WideString& url, scene::DownloadClient& client,
                                   scene::DownloadSinkKind kind, const WideString& base) {
  // Passing this marks the download as belonging to its world; replaceWorldByPending later cancels
  // the old world's downloads by the same pointer.
  DownloadManager* manager = host_.downloadManager();
  return manager && manager->startDownload(url, client, static_cast<int32_t>(kind), base, this);
}

void WorldDownloads::cancelDownload(scene::DownloadClient& client) {
  if (DownloadManager* manager = host_.downloadManager()) manager->cancelDownload(client);
}

void WorldDownloads::forgetDownload(scene::DownloadClient& client) {
  if (DownloadManager* manager = host_.downloadManager()) manager->forgetDownload(client);
}

bool WorldDownloads::worldStarted() const { return host_.isWorldStarted(); }

void WorldDownloads::addProgressBytes(uint32_t count) { host_.addProgressBytes(count); }

void WorldDownloads::downloadReady(scene::WorldObject& item, int32_t status) {
  // The world goes along with the item because the host compares it with its pending or current
  // world when the item is a world.
  host_.downloadItemReady(world_, item.kind(), &item, status);
}

void WorldDownloads::downloadComplete(scene::WorldObject& item, int32_t status) {
  host_.downloadItemComplete(world_, item.kind(), &item, status);
}

void WorldDownloads::videoEvent(scene::WorldObject& video, VideoEvent event) {
  host_.deliverVideoEvent(video, event);
}

// ---- HostedWorld ----

HostedWorld& HostedWorld::operator=(HostedWorld&& other) noexcept {
  // Without this test, reset() would destroy the members that are about to be moved.
  if (this == &other) return *this;
  // The old content goes first, in reset's order. The moves alone would destroy the old downloads
  // while the old world still pointed at them.
  reset();
  downloads = std::move(other.downloads);
  world = std::move(other.world);
  decoder = std::move(other.decoder);
  return *this;
}

void HostedWorld::reset() {
  // Each member goes before what it refers to: the decoder works on the world, and the world holds
  // a plain pointer to downloads.
  decoder.reset();
  world.reset();
  downloads.reset();
}

// ---- WorldHost ----

WorldHost::WorldHost()
    : mainThreadCaller_(std::make_unique<loop::MainThreadCaller>()),
      downloadManager_(std::make_unique<DownloadManager>()) {}

WorldHost::~WorldHost() {
  // The progress display and the renderer were made on the current world, so both go before it.
  progress_.reset();
  renderer_.reset();
  // The worlds go before the manager their content still calls.
  pending_.reset();
  current_.reset();
}

void WorldHost::frameRendered() {
  if (scene::World* world = currentWorld()) {
    // The renderer is looked at under the lock: a feature change replaces it
    // under the same lock.
    WorldLock lock(world->lockHandle());
    if (renderer_) {
      // Done under the same hold of the lock as the drawing, so the world cannot change between
      // the two.
      images::refreshShadowMaps(*world);
      renderer_->renderFrame();
    }
  }
  // The caller deletes the call once it has run, or unrun when it cannot be
  // delivered (the caller's window is gone).
  if (!mainThreadCaller_) return;
  // The world lock is released by now, so the UI thread can take it while the call is on its way.
  // If memory runs out, new gives null and this repaint is left out.
  if (auto* call = new (std::nothrow) RepaintCall(*this)) mainThreadCaller_->send(call);
}

void WorldHost::startWorld() {
  scene::World* world = currentWorld();
  if (!world) return;
  setRendererFeatures(rendererFeaturesOf(*world));
  // Applied after the world's own features, so a value given here has the last word.
  if (embedRendererFeatures_) setRendererFeatures(static_cast<int32_t>(*embedRendererFeatures_));
  // Must come before applyViewOverride, which does nothing for a world that has not started.
  worldStarted_ = true;
  applyViewOverride();
  world->requestUpdate();
  deliverWorldStart();
}

void WorldHost::completeWorld() {
  // The decoder came over from pending_ with its world and has no more to do once that world is
  // complete.
  current_.decoder.reset();
  if (scene::World* world = currentWorld()) world->requestUpdate();
  worldCompleted_ = true;
  deliverWorldComplete();
}

void WorldHost::deliverUpdate(float t) {
  // Loaded once into a local, so the test and the call use the same pointer even if events_
  // changes in between.
  ListenerEvents* events = events_.load(std::memory_order_acquire);
  if (!events) return;
  MouseState state;
  {
    std::lock_guard lock(mouseMutex_);
    // Until a first mouse event has come, the listener gets zeros. The copy lets the mutex go
    // before the call: a listener that asks for mouse() would otherwise lock it twice on one
    // thread.
    state = mouseSeen_ ? mouse_ : MouseState{0, 0, 0};
  }
  events->update(t, state.keys, state.x, state.y);
}

void WorldHost::deliverMouseEvent(MouseEvent event, uint32_t keys, int32_t x, int32_t y, int32_t wheelDelta) {
  {
    std::lock_guard lock(mouseMutex_);
    // Stored before the event is raised, so a handler that asks for mouse() already reads the new
    // position.
    mouse_ = MouseState{keys, x, y};
    mouseSeen_ = true;
  }
  // The wheel delta is passed on for wheel events alone: a delta of 120 given with another event
  // reaches the listener as 0.
  if (ListenerEvents* events = listenerEvents())
    events->mouse(event, keys, x, y, event == MouseEvent::wheel ? wheelDelta : 0);
}

MouseState WorldHost::mouse() const {
  // Unlike deliverUpdate, this returns mouse_ even when no event has been seen yet.
  std::lock_guard lock(mouseMutex_);
  return mouse_;
}

void WorldHost::holdCursor(plat::HCURSOR cursor, bool owned) {
  const CursorHolder replaced = cursor_;
  cursor_ = CursorHolder{cursor, owned};
  // Shown before the old one goes, so the current cursor never names a
  // destroyed one on its way from one to the other.
  if (cursor) plat::SetCursor(cursor);
  // Holding the same handle again must not destroy it, hence the comparison with the new cursor.
  if (replaced.owned && replaced.cursor && replaced.cursor != cursor) plat::DestroyCursor(replaced.cursor);
}

// Standard cursors are shared by the module's instances, so this host never owns them. A type
// outside 0 to 3 gives null: the held cursor is let go and no other is shown.
void WorldHost::setMouseCursor(int32_t type) { holdCursor(standardCursor(type), false); }

int32_t WorldHost::setCustomMouseCursor(const WideString& imageName, int32_t frame, int32_t hotspotX,
                                        int32_t hotspotY) {
  scene::World* world = scriptWorld();
  if (!world) return images::kCursorNoImage;
  plat::HCURSOR cursor = nullptr;
  int code;
  {
    // The lock covers the reading of the image; showing the cursor afterwards does not need it.
    WorldLock lock(world->lockHandle());
    code = images::createImageCursor(*world, imageName, frame, hotspotX, hotspotY, cursor);
  }
  // On failure the caller gets the code unchanged, and the cursor held before stays in place.
  if (code != images::kCursorMade) return code;
  // Made for this host, so it is held as owned and destroyed when another cursor replaces it.
  holdCursor(cursor, true);
  return 0;
}

void WorldHost::deliverDownloadReady(scene::WorldObject& item, int32_t status) {
  if (ListenerEvents* events = listenerEvents()) events->downloadReady(item, status);
}

void WorldHost::deliverDownloadComplete(scene::WorldObject& item, int32_t status) {
  if (ListenerEvents* events = listenerEvents()) events->downloadComplete(item, status);
}

void WorldHost::deliverVideoEvent(scene::WorldObject& video, scene::DownloadHost::VideoEvent event) {
  ListenerEvents* events = listenerEvents();
  if (!events) return;
  switch (event) {
    case scene::DownloadHost::VideoEvent::start:
      events->videoStart(video);
      break;
    case scene::DownloadHost::VideoEvent::stop:
      events->videoStop(video);
      break;
    case scene::DownloadHost::VideoEvent::loop:
      events->videoLoop(video);
      break;
  }
}

void WorldHost::flushListenerEvents() {
  if (ListenerEvents* events = events_.load(std::memory_order_acquire)) events->flushAnimationEvents();
}

// The animation callbacks read events_ as deliverUpdate does. Without a dispatcher an event is
// dropped, not kept for later.
void WorldHost::animationStart(scene::Animation& animation) {
  if (ListenerEvents* events = events_.load(std::memory_order_acquire)) events->animationStart(animation);
}

void WorldHost::animationStop(scene::Animation& animation) {
  if (ListenerEvents* events = events_.load(std::memory_order_acquire)) events->animationStop(animation);
}

void WorldHost::animationLoop(scene::Animation& animation) {
  if (ListenerEvents* events = events_.load(std::memory_order_acquire)) events->animationLoop(animation);
}

void WorldHost::animationOverrun(scene::AnimationURL& animation) {
  if (ListenerEvents* events = events_.load(std::memory_order_acquire)) events->animationOverrun(animation);
}

void WorldHost::animationEvent(scene::Animation& animation, const WideString& name) {
  if (ListenerEvents* events = events_.load(std::memory_order_acquire))
    events->animationEvent(animation, name);
}

void WorldHost::deliverWorldStart() {
  // The world is passed by reference, so the start, stop and complete events each need a current
  // world as well as a dispatcher.
  if (ListenerEvents* events = listenerEvents(); events && currentWorld())
    events->worldStart(*currentWorld());
}

void WorldHost::deliverWorldStop() {
  if (ListenerEvents* events = listenerEvents(); events && currentWorld()) events->worldStop(*currentWorld());
}

void WorldHost::deliverWorldComplete() {
  if (ListenerEvents* events = listenerEvents(); events && currentWorld())
    events->worldComplete(*currentWorld());
}

void WorldHost::setTransparent(bool transparent) {
  // Remembered even without a renderer: initialise passes the stored value to the one it makes.
  transparent_ = transparent;
  if (renderer_) {
    if (scene::World* world = currentWorld()) {
      WorldLock lock(world->lockHandle());
      renderer_->setTransparent(transparent);
    } else {
      // Without a current world frameRendered draws nothing, so there is neither a lock to take
      // nor a frame to hold off.
      renderer_->setTransparent(transparent);
    }
  }
  // Limited to the time before the start, because a started world may have a "Background" node of
  // its own.
  if (transparent && !worldStarted_) hideProgressBackground();
}

void WorldHost::applyDownloadSize(uint32_t bytes) {
  downloadSize_ = bytes;
  if (!progress_) return;
  // currentWorld() needs no test here: progress_ is made on the current world and is reset before
  // that world is destroyed.
  WorldLock lock(currentWorld()->lockHandle());
  progress_->setDownloadSize(bytes);
}

void WorldHost::updateDownloadProgress() {
  // Size 0 means that no size is known, so there is nothing to measure the byte count against.
  if (downloadSize_ == 0 || !progress_) return;
  WorldLock lock(currentWorld()->lockHandle());
  progress_->showProgress(progressByteCount());
}

void WorldHost::showDownloadError() {
  if (!progress_) return;
  WorldLock lock(currentWorld()->lockHandle());
  progress_->showError();
}

void WorldHost::setRendererQuality(std::optional<bool> antialiased, std::optional<bool> dithered) {
  if (!renderer_ || (!antialiased && !dithered)) return;
  scene::World* world = currentWorld();
  // Optional because a renderer may be there without a world. Once filled it lasts to the end of
  // the function, so both settings change between the same two frames.
  std::optional<WorldLock> lock;
  if (world) lock.emplace(world->lockHandle());
  if (antialiased) renderer_->setAntialiased(*antialiased);
  if (dithered) renderer_->setDithered(*dithered);
}

void WorldHost::setViewOverride(const std::optional<renderer::ViewOverride>& view) {
  // Kept first: an override that arrives before the world starts is applied later by startWorld or
  // downloadItemReady.
  viewOverride_ = view;
  if (!applyViewOverride()) return;
  currentWorld()->requestUpdate();
}

bool WorldHost::applyViewOverride() {
  scene::World* world = currentWorld();
  if (!renderer_ || !world || !worldStarted_) return false;
  // Nothing to change: no lock taken.
  if (!viewOverride_ && !renderer_->viewOverride()) return true;
  WorldLock lock(world->lockHandle());
  renderer_->setViewOverride(viewOverride_);
  return true;
}

bool WorldHost::pickInView(scene::World& world, int32_t x, int32_t y, scene::HitRecord& hit) {
  hit = {};
  // The renderer picks in the world it draws, so a pending world or one already replaced gives no
  // hit.
  if (!renderer_ || renderer_->world() != &world) return false;
  return renderer_->pick(x, y, hit) != renderer::PickSource::none;
}

int32_t WorldHost::getRendererFeatures() const {
  scene::World* world = currentWorld();
  if (!renderer_ || !world) return 0;
  // Read from the world, not from the renderer. setRendererFeatures stores the flags before it
  // tries for a device, so they do not tell which renderer is drawing.
  return rendererFeaturesOf(*world);
}

std::unique_ptr<renderer::Renderer> WorldHost::createRenderer(int32_t kind) {
  // Kind 1, the device renderer, is the one kind made here, and it is built from the present
  // renderer, which must therefore exist.
  if (kind != 1 || !renderer_) return nullptr;
  std::unique_ptr<device::DevicePlatform> platform =
      deviceFactory_ ? deviceFactory_() : device::makeGlDevice();
  return std::make_unique<device::Direct3DRenderer>(*renderer_, std::move(platform));
}

void WorldHost::setRendererFeatures(int32_t features) {
  scene::World* world = currentWorld();
  if (!world) return;
  const auto flags = static_cast<uint32_t>(features);
  WorldLock lock(world->lockHandle());
  // Stored even when there is no renderer yet or the present one stays.
  world->setRendererFeatures(features);
  if (!renderer_) return;
  const renderer::RendererRequest request = renderer::interpretRequest(flags, renderer_->isAntialiased());
  // A new renderer is built just for a change between software and device. A software request
  // while the software renderer draws ends here.
  if (renderer_->isHardware() == request.device) return;
  // No frame runs on a half-made renderer.
  world->setUpdatesDisabled(true);
  std::unique_ptr<renderer::Renderer> next;
  if (request.device) {
    next = createRenderer(1);
    // A device renderer that offers less than was asked for is dropped; next is then null and the
    // present renderer goes on drawing.
    if (next && !renderer::offerMeets(next->features(), request)) next.reset();
  } else {
    next = renderer::SoftwareRenderer::replacing(*renderer_);
  }
  const bool replaced = next != nullptr;
  if (replaced) {
    // Copied before the assignment below destroys the old renderer, which holds the value.
    next->setViewOverride(renderer_->viewOverride());
    renderer_ = std::move(next);
  }
  // Also reached when no replacement was made; without it the world would stay frozen after a
  // refused device.
  world->setUpdatesDisabled(false);
  // Still under the world lock, which lasts to the end of the function.
  if (replaced) rendererReplaced();
}

void WorldHost::startUnimportantDownloads() {
  if (scene::World* world = currentWorld()) world->downloadTracker().allowUnimportant();
}

void WorldHost::initialise() {
  current_ = makeHostedWorld();
  renderer_ = std::make_unique<renderer::SoftwareRenderer>(current_.world.get());
  setTransparent(transparent_);
  if (const plat::ResourceTable* resources = resourceTable())
    loader::loadProgressWorld(*current_.world, *resources);
  // Made after the loading and whether or not there were resources, so progress calls find a
  // display either way.
  progress_ = std::make_unique<loader::ProgressDisplay>(*current_.world);
  setProgressByteCount(0);
  // Whatever the first world is fed later is shown as soon as it is decoded.
  attachDecoder(current_, true);
}

void WorldHost::shutdown() {
  shuttingDown_ = true;
  // Raised while the world is still whole, because listeners receive a reference to it.
  deliverWorldStop();
  stopImages(currentWorld());
  // The thread may be sending a repaint to this thread: the stop delivers it.
  if (scene::World* world = currentWorld()) world->updateThread().stop();
  // With the update thread stopped no further frame can use these, and the display and renderer go
  // before the world they were made on.
  progress_.reset();
  renderer_.reset();
  current_.reset();
  // Goes last, since a repaint may still be delivered while the thread stops. frameRendered tests
  // it for null.
  mainThreadCaller_.reset();
}

std::unique_ptr<scene::World> WorldHost::createWorld() {
  auto world = std::make_unique<scene::World>();
  // The host serves the world in three roles, each through a plain pointer, so it must outlive the
  // worlds it makes.
  world->setUpdateHost(this);
  world->setHostView(this);
  world->setAnimationListener(static_cast<scene::AnimationListener*>(this));
  return world;
}

void WorldHost::streamData(const uint8_t* bytes, std::size_t count) {
  loader::HostWorldDecoder* decoder = pending_.decoder.get();
  // Once the world has failed its error display shows; the rest of the
  // stream changes nothing, so it costs nothing (each chunk used to count
  // as progress and show the error again: a frame drawn per chunk).
  if (decoder && decoder->failed()) return;
  if (!worldStarted_) addProgressBytes(static_cast<uint32_t>(count));
  // There is no decoder when no world is pending, for instance after the swap has moved it to
  // current_; the bytes are then dropped.
  if (!decoder) return;
  if (!decoder->consume(bytes, count)) showDownloadError();
}

void WorldHost::streamEnd() {
  loader::HostWorldDecoder* decoder = pending_.decoder.get();
  if (!decoder) return;
  // The world may start inside, and complete, which releases the decoder.
  if (!decoder->finish()) showDownloadError();
}

void WorldHost::addProgressBytes(uint32_t count) {
  if (worldStarted_) return;
  // Adds to what is already counted: 500 bytes followed by 250 make 750, which
  // updateDownloadProgress then shows against the download size. Bytes reported by a world's items
  // through WorldDownloads are added to the same count.
  setProgressByteCount(progressByteCount() + count);
  updateDownloadProgress();
}

void WorldHost::setProgressBackgroundColour(const ColorRGB& colour) {
  colourMaterial(currentWorld(), backgroundMaterialName(), colour);
}

void WorldHost::setProgressForegroundColour(const ColorRGB& colour) {
  colourMaterial(currentWorld(), foregroundMaterialName(), colour);
}

void WorldHost::hideProgressBackground() {
  hideSceneNode(currentWorld(), &scene::World::findBackgroundNode, backgroundNodeName());
}

void WorldHost::hideProgressRoot() {
  hideSceneNode(currentWorld(), &scene::World::findSceneNode, rootPositionName());
}

void WorldHost::downloadItemReady(scene::World& world, scene::ObjectKind kind, scene::WorldObject* item,
                                  int32_t status) {
  if (kind != scene::ObjectKind::world) {
    // Items that arrive before the world has started raise no event, and none is made up for
    // later.
    if (worldStarted_ && item) deliverDownloadReady(*item, status);
    return;
  }
  // A report from a world that is no longer the pending one, because another took its place or it
  // is already shown, changes nothing.
  if (&world != pending_.world.get()) return;
  // Runs while the old world is still current, so it is the old one that receives the new world's
  // flags and the renderer is chosen before the swap. replaceWorldByPending applies them again to
  // the new world.
  setRendererFeatures(rendererFeaturesOf(world));
  // Done once per host and ahead of the start event, so the dispatcher is enabled by the time that
  // event is raised.
  if (listenerEvents() && !eventsEnabled_) {
    eventsEnabled_ = true;
    listenerEvents()->enable();
  }
  replaceWorldByPending();
  // Must follow the swap, which has just applied the world's own features.
  if (embedRendererFeatures_) setRendererFeatures(static_cast<int32_t>(*embedRendererFeatures_));
  worldStarted_ = true;
  applyViewOverride();
  current_.world->requestUpdate();
  // Comes last, so a listener meets the new world already current, with its renderer and view
  // settled.
  deliverWorldStart();
}

void WorldHost::downloadItemComplete(scene::World& world, scene::ObjectKind kind, scene::WorldObject* item,
                                     int32_t status) {
  if (!worldStarted_ || !currentWorld()) return;
  if (kind != scene::ObjectKind::world) {
    // The item's arrival may change what the shown world draws.
    currentWorld()->requestUpdate();
    if (item) deliverDownloadComplete(*item, status);
  } else if (&world == currentWorld()) {
    // Completion of a world counts for the current one alone; a pending or replaced world's report
    // is ignored.
    completeWorld();
  }
}

void WorldHost::worldReady(scene::World& world) {
  // Takes the same path as a world reported by a download. The item may be null because worlds are
  // told apart by the reference.
  downloadItemReady(world, scene::ObjectKind::world, nullptr);
}

void WorldHost::worldComplete(scene::World& world) {
  downloadItemComplete(world, scene::ObjectKind::world, nullptr);
}

HostedWorld WorldHost::makeHostedWorld() {
  HostedWorld hosted;
  hosted.world = createWorld();
  // The world comes first because its downloads refer to it. Both live on the heap, so moving the
  // HostedWorld leaves the pointers between them valid.
  hosted.downloads = std::make_unique<WorldDownloads>(*this, *hosted.world);
  hosted.world->setDownloadHost(hosted.downloads.get());
  return hosted;
}

void WorldHost::attachDecoder(HostedWorld& hosted, bool installAtOnce) {
  scene::World& world = *hosted.world;
  WorldLock lock(world.lockHandle());
  // Only a running loop needs holding off while the decoder changes; enabling
  // requests an update, which a world not yet shown must not get.
  const bool hold = world.updateThread().isRunning();
  if (hold) world.setUpdatesDisabled(true);
  // The old decoder is gone before the new one is made, so two never work on one world at once.
  hosted.decoder.reset();
  hosted.decoder = std::make_unique<loader::HostWorldDecoder>(world, world.downloadTracker(), installAtOnce,
                                                              static_cast<loader::WorldLoadListener*>(this));
  if (hold) world.setUpdatesDisabled(false);
}

scene::World* WorldHost::createPendingWorld() {
  pending_.reset();
  pending_ = makeHostedWorld();
  attachDecoder(pending_, false);
  // A sink opened for an earlier pending world no longer matches: one that carries 3 passes
  // nothing on once this is 4.
  ++pendingGeneration_;
  return pending_.world.get();
}

bool WorldHost::replaceWorldByPending() {
  if (!pending_) return false;
  // Noted before the thread is stopped, because it decides below whether the new world gets a
  // running thread.
  const bool threadRan = current_ && current_.world->updateThread().isRunning();
  // First of all: the old world's videos and their sound end at once.
  stopImages(currentWorld());
  if (threadRan) {
    // The world lock is not held here: the thread may need it to finish its last frame, and the
    // stop would then never end.
    current_.world->setUpdatesDisabled(true);
    current_.world->updateThread().stop();
  }
  HostedWorld old;
  if (current_) {
    // This locks the old world, which lives on in old until after the block, so its lock is
    // released before it is destroyed.
    WorldLock lock(current_.world->lockHandle(), LockMode::plain);
    old = std::move(current_);
    current_ = std::move(pending_);
  } else {
    current_ = std::move(pending_);
  }
  // HostedWorld's move leaves the source empty only by its members' moves.
  pending_ = HostedWorld();
  // The progress world, if it was the old world, goes with it.
  progress_.reset();
  // Before the old world goes: the renderer holds it and copies of its images.
  if (renderer_) {
    // By now current_ is the new world, so this is a different lock from the one above.
    WorldLock lock(current_.world->lockHandle(), LockMode::plain);
    renderer_->attachWorld(current_.world.get());
  }
  // Cancelled while the old world still exists, because the clients of these downloads are its
  // objects.
  if (old.downloads && downloadManager_) downloadManager_->cancelDownloadsOf(old.downloads.get());
  old.reset();

  setRendererFeatures(rendererFeaturesOf(*current_.world));
  // Reset before updates are allowed again, so the first update already runs on the new clock.
  current_.world->resetClock();
  if (threadRan) {
    current_.world->setUpdatesDisabled(false);
    // Reached just when the old world's thread ran; a host whose world stood still gets one that
    // stands still too.
    if (!current_.world->updateThread().isRunning()) current_.world->updateThread().start();
  }
  return true;
}

}  // namespace kwm::host
