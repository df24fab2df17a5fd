// What animations tell the instance that shows their world.
//
// The host implements this interface (forwarding to its listener dispatcher)
// and hands it to the world with World::setAnimationListener. Animations call
// it on the thread that advances or controls them, holding the world lock and
// their own lock, so an implementation must only queue the event (the
// dispatcher delivers queued animation events after the animation step, with
// no lock held) and must not wait for another thread.
#pragma once

#include "core/wide_string.h"

namespace kwm::scene {

class Animation;
class AnimationURL;

class AnimationListener {
 public:
  virtual void animationStart(Animation& animation) = 0;
  virtual void animationStop(Animation& animation) = 0;
  // An update carried a running animation into a later loop.
  virtual void animationLoop(Animation& animation) = 0;
  // A streamed animation's playback ran past the keys received so far.
  virtual void animationOverrun(AnimationURL& animation) = 0;
  // An update passed a named event; "~" is never reported.
  virtual void animationEvent(Animation& animation, const WideString& name) = 0;

 protected:
  ~AnimationListener() = default;
};

}  // namespace kwm::scene
