// The natives of com/talvora/kwm22/AmbientLight.
#include "scene/ambient_light.h"
#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"

using namespace kwm::bridge;
using kwm::scene::AmbientLight;

extern "C" {

// A colour crosses to Java as one int: the getter packs it with intFromColour, the setter unpacks
// it with colourFromInt and asks for a redraw, and a wrapper that names no AmbientLight reads 0.
int32_t native_com_talvora_kwm22_AmbientLight_getColor(JRIEnv* env, jref self) {
  return readAs<AmbientLight, int32_t>(env, self,
                                       [](AmbientLight& light) { return intFromColour(light.color()); });
}

void native_com_talvora_kwm22_AmbientLight_setColor(JRIEnv* env, jref self, int32_t colour) {
  changeAs<AmbientLight>(env, self, [&](AmbientLight& light) { light.setColor(colourFromInt(colour)); });
}

}  // extern "C"
