// The natives of com/talvora/kwm22/Light: the light's settings and its
// include/exclude list of subtrees.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/light.h"

using namespace kwm::bridge;
using kwm::scene::Light;
using kwm::scene::SceneNode;

namespace {

float readFloat(JRIEnv* env, jref self, float (Light::*get)() const) {
  return readAs<Light, float>(env, self, [&](Light& light) { return (light.*get)(); });
}
NPBool readFlag(JRIEnv* env, jref self, bool (Light::*get)() const) {
  return readAs<Light, bool>(env, self, [&](Light& light) { return (light.*get)(); }) ? 1 : 0;
}
void storeFlag(JRIEnv* env, jref self, void (Light::*set)(bool), NPBool on) {
  changeAs<Light>(env, self, [&](Light& light) { (light.*set)(on != 0); });
}

// The node argument of the list methods, on the script's thread: null is
// refused with IAE 101 (false returned, nothing done).
bool listArgument(JRIEnv* env, jref node, uint32_t& handle) {
  if (!node) {
    postMessage(env, kIllegalArgument, 101);
    return false;
  }
  handle = handleOf(env, node);
  return true;
}

// The list method's node, resolved under the light's world lock: a node of
// another world, or a stale one, counts as none.
SceneNode* listNode(uint32_t handle, Light& light) {
  return objectInWorldAs<SceneNode>(handle, *light.world());
}

}  // namespace

extern "C" {

void native_com_talvora_kwm22_Light_eilistAdd(JRIEnv* env, jref self, jref node) {
  uint32_t handle = 0;
  if (!listArgument(env, node, handle)) return;
  changeAs<Light>(env, self, [&](Light& light) { light.listAdd(listNode(handle, light)); });
}

NPBool native_com_talvora_kwm22_Light_eilistContains(JRIEnv* env, jref self, jref node) {
  uint32_t handle = 0;
  if (!listArgument(env, node, handle)) return 0;
  return readAs<Light, bool>(env, self,
                             [&](Light& light) { return light.listContains(listNode(handle, light)); })
             ? 1
             : 0;
}

void native_com_talvora_kwm22_Light_eilistEmpty(JRIEnv* env, jref self) {
  changeAs<Light>(env, self, [](Light& light) { light.listClear(); });
}

jref native_com_talvora_kwm22_Light_eilistFindAncestorOf(JRIEnv* env, jref self, jref node) {
  uint32_t handle = 0;
  if (!listArgument(env, node, handle)) return nullptr;
  Handout found;
  withObjectAs<Light>(env, self, [&](Light& light) {
    if (SceneNode* start = listNode(handle, light)) found = handoutOf(light.listFindAncestorOf(start));
  });
  return handOver(env, found);
}

NPBool native_com_talvora_kwm22_Light_eilistIsEmpty(JRIEnv* env, jref self) {
  return readFlag(env, self, &Light::listIsEmpty);
}

NPBool native_com_talvora_kwm22_Light_eilistIsExclude(JRIEnv* env, jref self) {
  return readFlag(env, self, &Light::exclude);
}

void native_com_talvora_kwm22_Light_eilistRemove(JRIEnv* env, jref self, jref node) {
  uint32_t handle = 0;
  if (!listArgument(env, node, handle)) return;
  changeAs<Light>(env, self, [&](Light& light) { light.listRemove(listNode(handle, light)); });
}

void native_com_talvora_kwm22_Light_eilistSetExclude(JRIEnv* env, jref self, NPBool exclude) {
  storeFlag(env, self, &Light::setExclude, exclude);
}

float native_com_talvora_kwm22_Light_getBeamWidth(JRIEnv* env, jref self) {
  return readFloat(env, self, &Light::beamWidth);
}
float native_com_talvora_kwm22_Light_getBrightness(JRIEnv* env, jref self) {
  return readFloat(env, self, &Light::brightness);
}
int32_t native_com_talvora_kwm22_Light_getColor(JRIEnv* env, jref self) {
  return readAs<Light, int32_t>(env, self, [](Light& light) { return intFromColour(light.color()); });
}
int32_t native_com_talvora_kwm22_Light_getDecay(JRIEnv* env, jref self) {
  return readAs<Light, int32_t>(env, self, [](Light& light) { return light.decay(); });
}
float native_com_talvora_kwm22_Light_getDecayStart(JRIEnv* env, jref self) {
  return readFloat(env, self, &Light::decayStart);
}
float native_com_talvora_kwm22_Light_getInnerBeamWidth(JRIEnv* env, jref self) {
  return readFloat(env, self, &Light::innerBeamWidth);
}
NPBool native_com_talvora_kwm22_Light_isDiffuse(JRIEnv* env, jref self) {
  return readFlag(env, self, &Light::diffuse);
}
NPBool native_com_talvora_kwm22_Light_isParallel(JRIEnv* env, jref self) {
  return readFlag(env, self, &Light::parallel);
}
NPBool native_com_talvora_kwm22_Light_isShadowCaster(JRIEnv* env, jref self) {
  return readFlag(env, self, &Light::shadowCaster);
}
NPBool native_com_talvora_kwm22_Light_isSpecular(JRIEnv* env, jref self) {
  return readFlag(env, self, &Light::specular);
}

void native_com_talvora_kwm22_Light_setBeamWidth(JRIEnv* env, jref self, float width) {
  if (!(width >= 0.0f)) {
    postMessage(env, kIllegalArgument, 103);
    return;
  }
  changeAs<Light>(env, self, [&](Light& light) { light.setBeamWidth(width); });
}

// Stored as max(b, 0) by the light itself.
void native_com_talvora_kwm22_Light_setBrightness(JRIEnv* env, jref self, float brightness) {
  changeAs<Light>(env, self, [&](Light& light) { light.setBrightness(brightness); });
}

void native_com_talvora_kwm22_Light_setColor(JRIEnv* env, jref self, int32_t colour) {
  changeAs<Light>(env, self, [&](Light& light) { light.setColor(colourFromInt(colour)); });
}

void native_com_talvora_kwm22_Light_setDecay(JRIEnv* env, jref self, int32_t decay) {
  if (decay < 0 || decay > 2) {
    postMessage(env, kIllegalArgument, 107);
    return;
  }
  changeAs<Light>(env, self, [&](Light& light) { light.setDecay(decay); });
}

void native_com_talvora_kwm22_Light_setDecayStart(JRIEnv* env, jref self, float start) {
  if (!(start > 0.0f)) {
    postMessage(env, kIllegalArgument, 102);
    return;
  }
  changeAs<Light>(env, self, [&](Light& light) { light.setDecayStart(start); });
}

void native_com_talvora_kwm22_Light_setDiffuse(JRIEnv* env, jref self, NPBool on) {
  storeFlag(env, self, &Light::setDiffuse, on);
}

void native_com_talvora_kwm22_Light_setInnerBeamWidth(JRIEnv* env, jref self, float width) {
  if (!(width >= 0.0f)) {
    postMessage(env, kIllegalArgument, 103);
    return;
  }
  changeAs<Light>(env, self, [&](Light& light) { light.setInnerBeamWidth(width); });
}

void native_com_talvora_kwm22_Light_setParallel(JRIEnv* env, jref self, NPBool on) {
  storeFlag(env, self, &Light::setParallel, on);
}
void native_com_talvora_kwm22_Light_setShadowCaster(JRIEnv* env, jref self, NPBool on) {
  storeFlag(env, self, &Light::setShadowCaster, on);
}
void native_com_talvora_kwm22_Light_setSpecular(JRIEnv* env, jref self, NPBool on) {
  storeFlag(env, self, &Light::setSpecular, on);
}

}  // extern "C"
