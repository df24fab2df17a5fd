// Base of the world's animations.
#pragma once

#include "scene/world_object.h"

namespace kwm::scene {

class Animation : public WorldObject {
 public:
  // Animations built by the factory are of kind 10 unless they say otherwise
  // (the streamed animation is 65).
  ObjectKind kind() const override { return ObjectKind::animation; }

  // The per-frame step: advances the animation to world time t. Runs under the
  // world lock, on the update thread.
  virtual void update(float t) = 0;
  // Reports the named events passed since the last frame; runs right after
  // update() of the same animation with the same t.
  virtual void fireEvents(float t) = 0;
};

}  // namespace kwm::scene
