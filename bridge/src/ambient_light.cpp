// The natives of com/talvora/kwm22/AmbientLight.
#include "scene/ambient_light.h"
#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"

using namespace kwm::bridge;

namespace {

// Work on the ambient light behind the wrapper; nothing for another kind.
template <typename Work>
bool withAmbientLight(JRIEnv* env, jref self, Work&& work) {
  bool done = false;
  withWorldObject(env, self, [&](kwm::scene::WorldObject& object) {
    if (object.kind() != kwm::scene::ObjectKind::ambientLight) return;
    work(static_cast<kwm::scene::AmbientLight&>(object));
    done = true;
  });
  return done;
}

}  // namespace

extern "C" {

int32_t native_com_talvora_kwm22_AmbientLight_getColor(JRIEnv* env, jref self) {
  int32_t colour = 0;
  withAmbientLight(env, self,
                   [&](kwm::scene::AmbientLight& light) { colour = intFromColour(light.color()); });
  return colour;
}

void native_com_talvora_kwm22_AmbientLight_setColor(JRIEnv* env, jref self, int32_t colour) {
  withAmbientLight(env, self, [&](kwm::scene::AmbientLight& light) {
    light.setColor(colourFromInt(colour));
    if (kwm::scene::World* world = light.world()) world->requestUpdate();
  });
}

}  // extern "C"
