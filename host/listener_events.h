// ListenerEvents: the listener events the host raises about its worlds and
// their downloads, as the page's listeners are to hear them.
//
// The host declares it and the scripting bridge's dispatcher implements it;
// only the module's link step joins the two. Until a dispatcher is set the
// events go nowhere. Every call comes on the UI thread, except update(), which
// the world's update thread makes (the dispatcher sends it on to the UI
// thread).
#pragma once

#include <cstdint>

#include "core/wide_string.h"

namespace kwm::scene {
class Animation;
class AnimationURL;
class World;
class WorldObject;
}  // namespace kwm::scene

namespace kwm::host {

// The mouse messages that raise an event, in the listener's order.
enum class MouseEvent { move, lButtonDown, lButtonUp, rButtonDown, rButtonUp, mButtonDown, mButtonUp, wheel };

class ListenerEvents {
 public:
  // Events raised before the first world is ready are dropped; this comes
  // right before the first worldStart.
  virtual void enable() = 0;
  virtual void worldStart(scene::World& world) = 0;
  virtual void worldComplete(scene::World& world) = 0;
  virtual void worldStop(scene::World& world) = 0;
  // An item of the started world (URL image, streamed animation, clipart,
  // video) reports its download usable or finished, with the item's status.
  virtual void downloadReady(scene::WorldObject& item, int32_t status) = 0;
  virtual void downloadComplete(scene::WorldObject& item, int32_t status) = 0;
  // The plug-in window received a mouse message. Keys: 1 Control, 2 Shift,
  // 4 left, 8 right, 16 middle button. x and y are 16-bit, as listeners get
  // them: the pointer in the plug-in's pixels, negative left of or above it
  // while the mouse is captured. wheelDelta is the signed wheel turn (120 a
  // notch, positive away from the user), 0 for the other events.
  // These two do nothing unless overridden: an implementation may hear only
  // the world and download events.
  virtual void mouse(MouseEvent /*event*/, uint32_t /*keys*/, int32_t /*x*/, int32_t /*y*/,
                     int32_t /*wheelDelta*/) {}
  // Once per world update, on the update thread: the world time and the last
  // mouse state, all three 0 while no mouse message has arrived.
  virtual void update(float /*t*/, uint32_t /*keys*/, int32_t /*x*/, int32_t /*y*/) {}
  // An animation started, stopped, looped, overran its streamed keys or
  // passed a named event. Raised on the thread that advances or controls the
  // animation, holding the world lock and the animation's own: the
  // implementation only keeps the event (it must not wait for another
  // thread) until flushAnimationEvents().
  virtual void animationStart(scene::Animation& /*animation*/) {}
  virtual void animationStop(scene::Animation& /*animation*/) {}
  virtual void animationLoop(scene::Animation& /*animation*/) {}
  virtual void animationOverrun(scene::AnimationURL& /*animation*/) {}
  virtual void animationEvent(scene::Animation& /*animation*/, const WideString& /*name*/) {}
  // On the update thread, with no lock held, before update(): the animation
  // events kept since the last call are delivered, in the order raised.
  virtual void flushAnimationEvents() {}
  // A video image started, stopped or looped its playback. These come from
  // any thread (a video's own thread raises the end of a play) and must not
  // wait: the implementation posts them to the window thread. The video may
  // be released before the posted call runs, so the implementation keeps the
  // video's liveness (WorldObject::liveness(), taken here on the raising
  // thread) and skips a call whose video is gone.
  virtual void videoStart(scene::WorldObject& /*video*/) {}
  virtual void videoStop(scene::WorldObject& /*video*/) {}
  virtual void videoLoop(scene::WorldObject& /*video*/) {}

 protected:
  ~ListenerEvents() = default;
};

}  // namespace kwm::host
