// What a world update needs of the instance that shows the world.
#pragma once

namespace kwm::scene {

// Called on the world's update thread with no world lock or state mutex held.
class UpdateHost {
 public:
  // Delivers the listener events deferred since the last frame.
  virtual void flushListenerEvents() = 0;
  // Delivers the `update` listener event for world time t with the last mouse state.
  virtual void deliverUpdate(float t) = 0;
  // Renders the frame and has the UI thread present it; returns once the UI
  // thread has taken the repaint request.
  virtual void frameRendered() = 0;

 protected:
  ~UpdateHost() = default;
};

}  // namespace kwm::scene
