// The natives of com/talvora/kwm22/Fog.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/fog.h"

using namespace kwm::bridge;
using kwm::scene::Fog;

extern "C" {

NPBool native_com_talvora_kwm22_Fog_fogsBackground(JRIEnv* env, jref self) {
  return readAs<Fog, bool>(env, self, [](Fog& fog) { return fog.fogsBackground(); }) ? 1 : 0;
}

int32_t native_com_talvora_kwm22_Fog_getColor(JRIEnv* env, jref self) {
  return readAs<Fog, int32_t>(env, self, [](Fog& fog) { return intFromColour(fog.color()); });
}

float native_com_talvora_kwm22_Fog_getFarLevel(JRIEnv* env, jref self) {
  return readAs<Fog, float>(env, self, [](Fog& fog) { return fog.farLevel(); });
}

float native_com_talvora_kwm22_Fog_getNearLevel(JRIEnv* env, jref self) {
  return readAs<Fog, float>(env, self, [](Fog& fog) { return fog.nearLevel(); });
}

void native_com_talvora_kwm22_Fog_setColor(JRIEnv* env, jref self, int32_t colour) {
  changeAs<Fog>(env, self, [&](Fog& fog) { fog.setColor(colourFromInt(colour)); });
}

// The levels are clamped to 0..1 by the fog; a script gets no exception.
void native_com_talvora_kwm22_Fog_setFarLevel(JRIEnv* env, jref self, float level) {
  changeAs<Fog>(env, self, [&](Fog& fog) { fog.setFarLevel(level); });
}

void native_com_talvora_kwm22_Fog_setFogsBackground(JRIEnv* env, jref self, NPBool on) {
  changeAs<Fog>(env, self, [&](Fog& fog) { fog.setFogsBackground(on != 0); });
}

void native_com_talvora_kwm22_Fog_setNearLevel(JRIEnv* env, jref self, float level) {
  changeAs<Fog>(env, self, [&](Fog& fog) { fog.setNearLevel(level); });
}

}  // extern "C"
