// The listener events of one plug-in instance: what a page's BrowserListeners
// hear, and how each event reaches them.
//
// The instance raises events on whatever thread notices them; the dispatcher
// wraps each into an event call and runs it on the instance's window thread
// (the UI thread), where every registered listener is called in registration
// order with the world locked. Three routes:
//  - sent (world, update, download and mouse events): the raiser waits until
//    every listener has returned; on the UI thread the call runs at once;
//  - queued (the five animation events): kept in raise order and sent
//    together when the update flushes them, before its `update`;
//  - posted (the three video events): delivered later without blocking the
//    video's thread.
// Until the first world is ready the dispatcher is disabled and drops every
// event; a listener added later catches up on worldStart and worldComplete.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "bridge/convert.h"
#include "core/wide_string.h"
#include "listener_events.h"
#include "scripting.h"

namespace kwm::host {
class WorldHost;
}

namespace kwm::bridge {

// What a listener hears, in the listener interface's order. Engine objects
// come as handouts taken when the event was raised; the listener turns them
// into wrappers (a handout whose object has gone since gives none).
class Listener {
 public:
  // Destroying a listener lets go of whatever it holds (a Java listener's
  // global reference).
  virtual ~Listener() = default;
  virtual void worldStart() = 0;
  virtual void worldComplete() = 0;
  virtual void worldStop() = 0;
  virtual void mouseMove(int32_t flags, int16_t x, int16_t y) = 0;
  virtual void mouseLButtonDown(int32_t flags, int16_t x, int16_t y) = 0;
  virtual void mouseLButtonUp(int32_t flags, int16_t x, int16_t y) = 0;
  virtual void mouseRButtonDown(int32_t flags, int16_t x, int16_t y) = 0;
  virtual void mouseRButtonUp(int32_t flags, int16_t x, int16_t y) = 0;
  virtual void mouseMButtonDown(int32_t flags, int16_t x, int16_t y) = 0;
  virtual void mouseMButtonUp(int32_t flags, int16_t x, int16_t y) = 0;
  virtual void mouseWheel(int32_t flags, int16_t x, int16_t y, int32_t delta) = 0;
  virtual void update(float t, int32_t flags, int16_t x, int16_t y) = 0;
  virtual void animationStart(const Handout& animation) = 0;
  virtual void animationStop(const Handout& animation) = 0;
  virtual void animationLoop(const Handout& animation) = 0;
  virtual void animationOverrun(const Handout& animation) = 0;
  virtual void animationEvent(const Handout& animation, const WideString& name) = 0;
  virtual void downloadReady(const Handout& item, int32_t status) = 0;
  virtual void downloadComplete(const Handout& item, int32_t status) = 0;
  virtual void videoStart(const Handout& video) = 0;
  virtual void videoStop(const Handout& video) = 0;
  virtual void videoLoop(const Handout& video) = 0;
};

// The listener of a page: a Java BrowserListener behind a global reference,
// called on the UI thread with that thread's environment (an environment
// belongs to its thread, so the registering call's cannot be used there). A
// method that throws has its exception printed on the script's console and
// cleared, so the next listener can still be called. Made on the UI thread.
std::unique_ptr<Listener> makeJavaListener(JRIGlobalRef listener);

// One event, with copies of its arguments.
struct EventCall {
  enum class Kind {
    worldStart,
    worldComplete,
    worldStop,
    mouseMove,
    mouseLButtonDown,
    mouseLButtonUp,
    mouseRButtonDown,
    mouseRButtonUp,
    mouseMButtonDown,
    mouseMButtonUp,
    mouseWheel,
    update,
    animationStart,
    animationStop,
    animationLoop,
    animationOverrun,
    animationEvent,
    downloadReady,
    downloadComplete,
    videoStart,
    videoStop,
    videoLoop,
  };
  Kind kind = Kind::worldStart;
  float time = 0;
  int32_t flags = 0;
  int16_t x = 0;
  int16_t y = 0;
  // The wheel delta, or a download's status.
  int32_t value = 0;
  Handout object;
  WideString name;

  // Calls the listener's method for this event.
  void callOne(Listener& listener) const;
};

class ListenerDispatcher final : public host::ScriptingPart, public host::ListenerEvents {
 public:
  // Sends and posts through the host's main-thread caller. On the UI thread.
  explicit ListenerDispatcher(host::WorldHost& host);
  // Destroys every listener left; queued events go unsent.
  ~ListenerDispatcher() override;

  ListenerDispatcher(const ListenerDispatcher&) = delete;
  ListenerDispatcher& operator=(const ListenerDispatcher&) = delete;

  host::ListenerEvents* listenerEvents() override { return this; }

  // --- The listener list (UI thread) ---

  // Appends the listener; its index is the count of slots before. When the
  // world has started, the new listener alone then hears worldStart, and
  // worldComplete as well when the world's download has finished.
  int32_t addListener(std::unique_ptr<Listener> listener);
  // Destroys the listener at the index and leaves its slot empty; other
  // indexes stay as they are and none is used again. Nothing for an empty
  // slot or an index never handed out. A listener removed while an event is
  // being delivered hears nothing more and goes once the delivery is over.
  void removeListener(int32_t index);
  size_t slotCount() const { return slots_.size(); }

  bool isEnabled() const { return enabled_.load(std::memory_order_acquire); }
  bool worldStarted() const { return worldStarted_; }
  bool worldCompleted() const { return worldCompleted_; }

  // --- The events (host::ListenerEvents) ---

  void enable() override;
  // UI thread. worldStart records the world, whose lock the listener calls
  // take from then on.
  void worldStart(scene::World& world) override;
  void worldComplete(scene::World& world) override;
  void worldStop(scene::World& world) override;
  void downloadReady(scene::WorldObject& item, int32_t status) override;
  void downloadComplete(scene::WorldObject& item, int32_t status) override;
  void mouse(host::MouseEvent event, uint32_t keys, int32_t x, int32_t y, int32_t wheelDelta) override;
  // Update thread.
  void update(float t, uint32_t keys, int32_t x, int32_t y) override;
  void flushAnimationEvents() override;
  // Any thread that advances or controls an animation, under the world lock.
  void animationStart(scene::Animation& animation) override;
  void animationStop(scene::Animation& animation) override;
  void animationLoop(scene::Animation& animation) override;
  void animationOverrun(scene::AnimationURL& animation) override;
  void animationEvent(scene::Animation& animation, const WideString& name) override;
  // Any thread. A video released before its posted event is delivered makes
  // the event go unheard: nobody is called for it.
  void videoStart(scene::WorldObject& video) override;
  void videoStop(scene::WorldObject& video) override;
  void videoLoop(scene::WorldObject& video) override;

  // UI thread: the event to every listener, from index 0 up, skipping empty
  // slots; each call under the recorded world's lock.
  void deliver(const EventCall& call);
  void deliver(const std::vector<EventCall>& calls);

 private:
  class SentCall;
  class PostedCall;

  // The three routes; each drops the event while disabled.
  void send(EventCall call);
  void queue(EventCall call);
  void post(EventCall call);
  // One listener, under the world lock.
  void callOne(Listener& listener, const EventCall& call);
  void animationCall(EventCall::Kind kind, scene::WorldObject& animation, const WideString* name);
  void videoCall(EventCall::Kind kind, scene::WorldObject& video);

  host::WorldHost& host_;
  std::atomic<bool> enabled_{false};
  // Listeners in their slots, for raisers on other threads: an event nobody
  // would hear is not sent at all.
  std::atomic<size_t> live_{0};

  // The UI thread's alone.
  std::vector<std::unique_ptr<Listener>> slots_;
  std::vector<std::unique_ptr<Listener>> removed_;
  int deliveries_ = 0;
  bool worldStarted_ = false;
  bool worldCompleted_ = false;
  // The started world's handle: a world released since finds no lock to take.
  uint32_t worldHandle_ = 0;

  std::mutex pendingMutex_;
  std::vector<EventCall> pending_;
};

// The dispatcher the bridge makes for an instance (the host's scripting
// part), or null when the instance has none.
ListenerDispatcher* dispatcherOf(host::ScriptingPart* part);

}  // namespace kwm::bridge
