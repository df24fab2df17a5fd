// What a world needs of the view that shows it: the view's size and the pick
// ray through one of its pixels.
#pragma once

#include <cstdint>

namespace kwm::scene {

struct HitRecord;
class World;

// Implemented by the plug-in instance. Called on the UI thread, with the world
// lock held or not (the pick takes it itself; it is re-entrant).
class HostView {
 public:
  // The view's size in pixels; 0 x 0 before it has one.
  virtual int32_t viewWidth() const = 0;
  virtual int32_t viewHeight() const = 0;
  // The nearest hit under view pixel (x, y) as the view last drew `world`:
  // the scene tree, then the background tree, whose hits report no node.
  // False, with the record empty, when the view does not draw that world (a
  // world still loading behind the shown one) or has drawn nothing yet.
  virtual bool pickInView(World& world, int32_t x, int32_t y, HitRecord& hit) = 0;

 protected:
  ~HostView() = default;
};

}  // namespace kwm::scene
