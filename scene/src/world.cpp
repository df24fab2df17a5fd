/*
 * Owns a scene's trees, images, materials and animations, and runs its frame updates.
 * requestUpdate and frameConsumed decide through a few flags when the update thread is woken, and
 * update then carries out one frame. Two mutexes split the work: the state mutex guards the flags
 * and the world mutex guards the content during a frame. update holds neither of them while it
 * calls the host, because the UI thread may be waiting for one.
 */
#include "scene/world.h"

#include "scene/host_view.h"
#include "scene/object_factory.h"

namespace kwm::scene {
namespace {

// Returns the first entry with the name, or null. Entries are dereferenced without a test, so the
// lists must not hold null pointers.
template <class T>
T* findInList(const std::vector<std::unique_ptr<T>>& list, const WideString& name) {
  for (const auto& entry : list)
    if (entry->name() == name) return entry.get();
  return nullptr;
}

template <class T>
T* entryOf(const std::vector<std::unique_ptr<T>>& list, int index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return list[static_cast<size_t>(index)].get();
}

// Searches depth first, parent before children, so with duplicate ids the first in that order
// wins. Null children are skipped by the test at the top.
SceneNode* findById(SceneNode* node, int32_t id) {
  if (!node) return nullptr;
  if (node->id() == id) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (SceneNode* found = findById(node->child(i), id)) return found;
  return nullptr;
}

// Front to back, so that the release order is the list order.
template <class T>
void releaseInOrder(std::vector<std::unique_ptr<T>>& list) {
  for (auto& entry : list) entry.reset();
  list.clear();
}

}  // namespace

using loop::LockMode;
using loop::StateLock;
using loop::WorldLock;

World::World()
    : worldLock_(plat::CreateMutexA(nullptr, plat::FALSE, nullptr)),
      stateMutex_(plat::CreateMutexA(nullptr, plat::FALSE, nullptr)),
      updateThread_(std::make_unique<loop::UpdateThread>(*this)) {}

World::~World() {
  // Scripts lose the world first, before any of it goes.
  peerLink_.retire();
  // Stopped before the world lock is taken, since an update still running needs that lock to
  // finish.
  updateThread_->stop();
  {
    WorldLock lock(worldLock_);
    clear();
  }
  updateThread_.reset();
  // The handles are closed after the lock scope has ended and the thread object is gone, as both
  // use them.
  plat::CloseHandle(stateMutex_);
  plat::CloseHandle(worldLock_);
}

// Records that a frame is wanted and wakes the thread at most once for it. During an update the
// request becomes updateAgain, and while a frame is unpresented or a request is pending it merely
// sets the flag.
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
  // Sends the wake-up that requestUpdate held back. frameReady must be tested before it is cleared
  // below, or that wake-up would be lost.
  if (flags_.updatePending && flags_.frameReady) updateThread_->wake();
  flags_.frameReady = false;
}

bool World::wantsAnotherUpdate() {
  StateLock lock(stateMutex_);
  // updateAgain can still be set here after a frame has ended, because update clears it at its
  // start and not at its end.
  return flags_.updateAgain && !flags_.updatesDisabled;
}

void World::setUpdatesDisabled(bool disabled) {
  StateLock lock(stateMutex_);
  flags_.updatesDisabled = disabled;
  if (!disabled) {
    flags_.updateAgain = false;
    // A leftover pending flag would make requestUpdate believe the wake-up had already been sent,
    // and updating would not resume.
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

// Runs one frame in phases: animations under the world lock, host callbacks without it, then the
// scene tree under the lock again. The time is taken once, so the phases agree on it. The content
// may change between the two locked phases, so nothing found in the first should be kept for the
// second.
void World::update() {
  {
    StateLock lock(stateMutex_);
    // Flags stay as they are, so enabling again finds the state it left.
    if (flags_.updatesDisabled) return;
    flags_.updateAgain = false;
    flags_.updatePending = false;
    flags_.frameReady = false;
    // From here on, requests go to updateAgain instead of waking the thread a second time.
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
    // Comes after the animations and the listeners, so the tree is updated with what they changed.
    if (sceneRoot_) sceneRoot_->update(t);
  }
  {
    StateLock lock(stateMutex_);
    flags_.updating = false;
    // Set together with the end of updating, under one lock, so no request can see the frame as
    // neither running nor ready.
    flags_.frameReady = true;
  }
  if (host_) host_->frameRendered();
}

void World::setMaxFrameRate(float rate) {
  maxFrameRate_ = rate;
  // A rate of 25 gives 0.04 seconds per frame. Rates of 0.01 or less give 0, which also avoids
  // dividing by zero.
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

bool World::setMaxFrameRateChecked(float rate) {
  if (rate < 0.0f) return false;
  setMaxFrameRate(rate);
  return true;
}

// Null is accepted and clears the current camera. A node of another kind is refused and the old
// camera stays.
bool World::setCurrentCamera(SceneNode* camera) {
  if (camera && camera->kind() != ObjectKind::camera) return false;
  camera_ = ObjectRef<SceneNode>(camera);
  return true;
}

SceneNode* World::findSceneNode(const WideString& name) const {
  return findNodeUnder(sceneRoot_.get(), name);
}

SceneNode* World::findBackgroundNode(const WideString& name) const {
  return findNodeUnder(backgroundRoot_.get(), name);
}

SceneNode* World::findNodeUnder(SceneNode* start, const WideString& name) {
  if (!start) return nullptr;
  if (start->name() == name) return start;
  for (int i = 0; i < start->childCount(); ++i)
    if (SceneNode* found = findNodeUnder(start->child(i), name)) return found;
  return nullptr;
}

SceneNode* World::findSceneNodeById(int32_t id) const { return findById(sceneRoot_.get(), id); }

WorldObject* World::findImage(const WideString& name) const { return findInList(images_, name); }
WorldObject* World::findMaterial(const WideString& name) const { return findInList(materials_, name); }
Animation* World::findAnimation(const WideString& name) const { return findInList(animations_, name); }

WorldObject* World::image(int index) const { return entryOf(images_, index); }
WorldObject* World::material(int index) const { return entryOf(materials_, index); }
Animation* World::animation(int index) const { return entryOf(animations_, index); }

HitRecord World::fireRay(int16_t x, int16_t y) {
  HitRecord hit;
  // A failed pick may have filled part of the record, so it is reset to an empty one.
  if (hostView_ && !hostView_->pickInView(*this, x, y, hit)) hit = {};
  return hit;
}

int32_t World::viewWidth() const { return hostView_ ? hostView_->viewWidth() : 0; }
int32_t World::viewHeight() const { return hostView_ ? hostView_->viewHeight() : 0; }

uint32_t World::computeContentStamp(std::span<const uint8_t> payload) {
  const uint64_t length = payload.size();
  if (length == 0) return 0;
  uint32_t h = 0;
  // Samples 32 evenly spaced bytes, shifting by one bit between them. A payload of 64 bytes uses
  // offsets 0, 2, 4 up to 62, while one of 4 bytes uses each byte eight times. Changes between the
  // sampled offsets do not show, so equal stamps do not prove equal content.
  for (uint64_t i = 0; i < 32; ++i) h = (h << 1) | payload[static_cast<size_t>(i * length / 32)];
  return h;
}

void World::setBasePathFromUrl(const WideString& url) {
  const std::u16string_view units = url.view();
  const size_t cut = units.find_last_of(u"/\\");
  if (cut == std::u16string_view::npos || cut == 0) return;
  // Keeps the last separator, because resolveUrl appends to the base without adding one:
  // "dir/page.htm" gives "dir/". With no separator, or just a leading one, the previous base path
  // stays.
  basePath_ = WideString(units.substr(0, cut + 1));
}

std::unique_ptr<WorldObject> World::createObject(ObjectKind kind, WideString name) {
  return objectFactory().create(kind, std::move(name), this);
}

// Releases the camera reference first, then the trees, and after them the images, materials and
// animations. The destructor calls this under the world lock.
void World::clear() {
  camera_.reset();
  backgroundRoot_.reset();
  sceneRoot_.reset();
  for (auto& image : images_) {
    image->detach();
    image->attach(nullptr);
    image.reset();
  }
  images_.clear();
  releaseInOrder(materials_);
  releaseInOrder(animations_);
  texts_.clear();
}

}  // namespace kwm::scene
