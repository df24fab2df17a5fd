// ListenerEvents: the listener events the host raises about its worlds and
// their downloads, as the page's listeners are to hear them.
//
// The host declares it and the scripting bridge's dispatcher implements it;
// only the module's link step joins the two. Until a dispatcher is set the
// events go nowhere. Every call comes on the UI thread.
#pragma once

#include <cstdint>

namespace kwm::scene {
class World;
class WorldObject;
}  // namespace kwm::scene

namespace kwm::host {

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

 protected:
  ~ListenerEvents() = default;
};

}  // namespace kwm::host
