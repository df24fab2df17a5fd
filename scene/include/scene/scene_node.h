// Base of every node of the scene and background trees.
#pragma once

namespace kwm::scene {

class SceneNode {
 public:
  virtual ~SceneNode() = default;

  // The per-frame walk for world time t, under the world lock. A leaf has no
  // per-frame work of its own; node classes that have some override this.
  virtual void update(float t) { static_cast<void>(t); }
};

}  // namespace kwm::scene
