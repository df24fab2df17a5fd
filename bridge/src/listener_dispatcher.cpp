#include "bridge/listener_dispatcher.h"

#include <optional>
#include <utility>

#include "loop/locks.h"
#include "loop/main_thread_caller.h"
#include "scene/animation.h"
#include "scene/animation_url.h"
#include "scene/peer_link.h"
#include "scene/world.h"
#include "world_host.h"

namespace kwm::bridge {
namespace {

using Kind = EventCall::Kind;

bool handleLive(uint32_t handle) {
  std::lock_guard lock(scene::handleTableMutex());
  return scene::lookUpHandle(handle).object != nullptr;
}

// The object a download event names, for the kinds whose downloads scripts
// hear of; the others are passed as null.
Handout downloadItemOf(scene::WorldObject& item) {
  switch (item.kind()) {
    case scene::ObjectKind::imageUrl:
    case scene::ObjectKind::videoUrl:
    case scene::ObjectKind::clipart:
    case scene::ObjectKind::animationUrl:
      return handoutOf(&item);
    default:
      return {};
  }
}

Kind kindOf(host::MouseEvent event) {
  switch (event) {
    case host::MouseEvent::move:
      return Kind::mouseMove;
    case host::MouseEvent::lButtonDown:
      return Kind::mouseLButtonDown;
    case host::MouseEvent::lButtonUp:
      return Kind::mouseLButtonUp;
    case host::MouseEvent::rButtonDown:
      return Kind::mouseRButtonDown;
    case host::MouseEvent::rButtonUp:
      return Kind::mouseRButtonUp;
    case host::MouseEvent::mButtonDown:
      return Kind::mouseMButtonDown;
    case host::MouseEvent::mButtonUp:
      return Kind::mouseMButtonUp;
    case host::MouseEvent::wheel:
      return Kind::mouseWheel;
  }
  return Kind::mouseMove;
}

EventCall plainCall(Kind kind) {
  EventCall call;
  call.kind = kind;
  return call;
}

}  // namespace

void EventCall::callOne(Listener& l) const {
  switch (kind) {
    case Kind::worldStart:
      return l.worldStart();
    case Kind::worldComplete:
      return l.worldComplete();
    case Kind::worldStop:
      return l.worldStop();
    case Kind::mouseMove:
      return l.mouseMove(flags, x, y);
    case Kind::mouseLButtonDown:
      return l.mouseLButtonDown(flags, x, y);
    case Kind::mouseLButtonUp:
      return l.mouseLButtonUp(flags, x, y);
    case Kind::mouseRButtonDown:
      return l.mouseRButtonDown(flags, x, y);
    case Kind::mouseRButtonUp:
      return l.mouseRButtonUp(flags, x, y);
    case Kind::mouseMButtonDown:
      return l.mouseMButtonDown(flags, x, y);
    case Kind::mouseMButtonUp:
      return l.mouseMButtonUp(flags, x, y);
    case Kind::mouseWheel:
      return l.mouseWheel(flags, x, y, value);
    case Kind::update:
      return l.update(time, flags, x, y);
    case Kind::animationStart:
      return l.animationStart(object);
    case Kind::animationStop:
      return l.animationStop(object);
    case Kind::animationLoop:
      return l.animationLoop(object);
    case Kind::animationOverrun:
      return l.animationOverrun(object);
    case Kind::animationEvent:
      return l.animationEvent(object, name);
    case Kind::downloadReady:
      return l.downloadReady(object, value);
    case Kind::downloadComplete:
      return l.downloadComplete(object, value);
    case Kind::videoStart:
      return l.videoStart(object);
    case Kind::videoStop:
      return l.videoStop(object);
    case Kind::videoLoop:
      return l.videoLoop(object);
  }
}

// A sent event, or a frame's queued ones in raise order.
class ListenerDispatcher::SentCall final : public loop::CallObject {
 public:
  SentCall(ListenerDispatcher& dispatcher, const EventCall* one, const std::vector<EventCall>* many)
      : dispatcher_(dispatcher), one_(one), many_(many) {}
  void run() override {
    if (one_) dispatcher_.deliver(*one_);
    if (many_) dispatcher_.deliver(*many_);
  }

 private:
  ListenerDispatcher& dispatcher_;
  const EventCall* one_;
  const std::vector<EventCall>* many_;
};

// A posted event owns its copy. The main-thread caller, which goes before the
// dispatcher, deletes the calls it never ran.
class ListenerDispatcher::PostedCall final : public loop::CallObject {
 public:
  PostedCall(ListenerDispatcher& dispatcher, EventCall call)
      : dispatcher_(dispatcher), call_(std::move(call)) {}
  void run() override {
    // Its object released in the meantime: the event is not delivered at
    // all, so nothing of the object is reached.
    if (call_.object.handle && !handleLive(call_.object.handle)) return;
    dispatcher_.deliver(call_);
  }

 private:
  ListenerDispatcher& dispatcher_;
  EventCall call_;
};

ListenerDispatcher::ListenerDispatcher(host::WorldHost& host) : host_(host) {}

ListenerDispatcher::~ListenerDispatcher() {
  std::lock_guard lock(pendingMutex_);
  pending_.clear();
}

int32_t ListenerDispatcher::addListener(std::unique_ptr<Listener> listener) {
  if (!listener) return -1;
  const auto index = static_cast<int32_t>(slots_.size());
  Listener& added = *listener;
  slots_.push_back(std::move(listener));
  live_.fetch_add(1, std::memory_order_release);
  // The catch-up, to the new listener alone, as any event on this thread.
  if (worldStarted_) {
    ++deliveries_;
    callOne(added, plainCall(Kind::worldStart));
    // It may have removed itself.
    if (worldCompleted_ && slots_[static_cast<size_t>(index)]) callOne(added, plainCall(Kind::worldComplete));
    if (--deliveries_ == 0) removed_.clear();
  }
  return index;
}

void ListenerDispatcher::removeListener(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= slots_.size()) return;
  std::unique_ptr<Listener>& slot = slots_[static_cast<size_t>(index)];
  if (!slot) return;
  live_.fetch_sub(1, std::memory_order_release);
  // The listener may be the one running (it removed itself): it goes when
  // the event is over.
  if (deliveries_ > 0)
    removed_.push_back(std::move(slot));
  else
    slot.reset();
}

void ListenerDispatcher::enable() { enabled_.store(true, std::memory_order_release); }

void ListenerDispatcher::worldStart(scene::World& world) {
  if (!isEnabled()) return;
  worldHandle_ = world.peerLink().handle(&world, scene::ObjectKind::world);
  worldStarted_ = true;
  // A new world's download has not finished yet.
  worldCompleted_ = false;
  send(plainCall(Kind::worldStart));
}

void ListenerDispatcher::worldComplete(scene::World&) {
  if (!isEnabled()) return;
  worldCompleted_ = true;
  send(plainCall(Kind::worldComplete));
}

void ListenerDispatcher::worldStop(scene::World&) { send(plainCall(Kind::worldStop)); }

void ListenerDispatcher::downloadReady(scene::WorldObject& item, int32_t status) {
  if (!isEnabled()) return;
  EventCall call = plainCall(Kind::downloadReady);
  call.object = downloadItemOf(item);
  call.value = status;
  send(std::move(call));
}

void ListenerDispatcher::downloadComplete(scene::WorldObject& item, int32_t status) {
  if (!isEnabled()) return;
  EventCall call = plainCall(Kind::downloadComplete);
  call.object = downloadItemOf(item);
  call.value = status;
  send(std::move(call));
}

void ListenerDispatcher::mouse(host::MouseEvent event, uint32_t keys, int32_t x, int32_t y,
                               int32_t wheelDelta) {
  EventCall call = plainCall(kindOf(event));
  call.flags = static_cast<int32_t>(keys);
  call.x = static_cast<int16_t>(x);
  call.y = static_cast<int16_t>(y);
  call.value = event == host::MouseEvent::wheel ? wheelDelta : 0;
  send(std::move(call));
}

void ListenerDispatcher::update(float t, uint32_t keys, int32_t x, int32_t y) {
  // Once per frame from the update thread: not sent when nobody listens.
  if (live_.load(std::memory_order_acquire) == 0) return;
  EventCall call = plainCall(Kind::update);
  call.time = t;
  call.flags = static_cast<int32_t>(keys);
  call.x = static_cast<int16_t>(x);
  call.y = static_cast<int16_t>(y);
  send(std::move(call));
}

void ListenerDispatcher::flushAnimationEvents() {
  std::vector<EventCall> calls;
  {
    std::lock_guard lock(pendingMutex_);
    calls.swap(pending_);
  }
  if (calls.empty() || live_.load(std::memory_order_acquire) == 0) return;
  if (loop::MainThreadCaller* caller = host_.mainThreadCaller())
    caller->send(new SentCall(*this, nullptr, &calls));
}

void ListenerDispatcher::animationCall(Kind kind, scene::WorldObject& animation, const WideString* name) {
  if (!isEnabled()) return;
  EventCall call = plainCall(kind);
  call.object = handoutOf(&animation);
  if (name) call.name = *name;
  queue(std::move(call));
}

void ListenerDispatcher::animationStart(scene::Animation& animation) {
  animationCall(Kind::animationStart, animation, nullptr);
}

void ListenerDispatcher::animationStop(scene::Animation& animation) {
  animationCall(Kind::animationStop, animation, nullptr);
}

void ListenerDispatcher::animationLoop(scene::Animation& animation) {
  animationCall(Kind::animationLoop, animation, nullptr);
}

void ListenerDispatcher::animationOverrun(scene::AnimationURL& animation) {
  animationCall(Kind::animationOverrun, animation, nullptr);
}

void ListenerDispatcher::animationEvent(scene::Animation& animation, const WideString& name) {
  animationCall(Kind::animationEvent, animation, &name);
}

void ListenerDispatcher::videoCall(Kind kind, scene::WorldObject& video) {
  if (!isEnabled()) return;
  EventCall call = plainCall(kind);
  if (video.kind() == scene::ObjectKind::videoUrl) call.object = handoutOf(&video);
  post(std::move(call));
}

void ListenerDispatcher::videoStart(scene::WorldObject& video) { videoCall(Kind::videoStart, video); }
void ListenerDispatcher::videoStop(scene::WorldObject& video) { videoCall(Kind::videoStop, video); }
void ListenerDispatcher::videoLoop(scene::WorldObject& video) { videoCall(Kind::videoLoop, video); }

void ListenerDispatcher::send(EventCall call) {
  if (!isEnabled()) return;
  if (loop::MainThreadCaller* caller = host_.mainThreadCaller())
    caller->send(new SentCall(*this, &call, nullptr));
}

void ListenerDispatcher::queue(EventCall call) {
  std::lock_guard lock(pendingMutex_);
  pending_.push_back(std::move(call));
}

void ListenerDispatcher::post(EventCall call) {
  if (live_.load(std::memory_order_acquire) == 0) return;
  if (loop::MainThreadCaller* caller = host_.mainThreadCaller())
    caller->post(new PostedCall(*this, std::move(call)));
}

void ListenerDispatcher::deliver(const EventCall& call) {
  ++deliveries_;
  // Listeners added by a listener during this event hear from the next one.
  const size_t count = slots_.size();
  for (size_t i = 0; i < count; ++i)
    if (Listener* listener = slots_[i].get()) callOne(*listener, call);
  if (--deliveries_ == 0) removed_.clear();
}

void ListenerDispatcher::deliver(const std::vector<EventCall>& calls) {
  for (const EventCall& call : calls) deliver(call);
}

void ListenerDispatcher::callOne(Listener& listener, const EventCall& call) {
  // The world is locked while a listener runs, so that the natives it calls
  // (which run on this thread and take the same, re-entrant lock) and the
  // update thread see one state. The first take waits plainly: no holder of
  // the lock ever waits for this thread, and a sent message must not start
  // another listener call in the middle of this one.
  scene::World* world = nullptr;
  if (worldHandle_) {
    std::lock_guard lock(scene::handleTableMutex());
    scene::HandleTarget target = scene::lookUpHandle(worldHandle_);
    if (target.object && target.kind == scene::ObjectKind::world)
      world = static_cast<scene::World*>(target.object);
  }
  std::optional<loop::WorldLock> lock;
  if (world) lock.emplace(world->lockHandle(), loop::LockMode::plain);
  call.callOne(listener);
}

ListenerDispatcher* dispatcherOf(host::ScriptingPart* part) {
  return dynamic_cast<ListenerDispatcher*>(part);
}

}  // namespace kwm::bridge
