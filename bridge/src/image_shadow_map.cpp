// The natives of com/talvora/kwm22/ImageShadowMap: the shadow that the
// shadow-casting lights throw onto a shadow plane.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "images/image_shadow_map.h"
#include "scene/object_kind.h"
#include "scene/scene_node.h"

using namespace kwm::bridge;
using kwm::images::ImageShadowMap;

namespace {

// Width, height and blur take 0 and above.
bool negative(JRIEnv* env, int32_t value) {
  if (value >= 0) return false;
  postMessage(env, kIllegalArgument, 103);
  return true;
}

}  // namespace

extern "C" {

NPBool native_com_talvora_kwm22_ImageShadowMap_getAutoUpdate(JRIEnv* env, jref self) {
  return readAs<ImageShadowMap, NPBool>(env, self,
                                        [](ImageShadowMap& map) { return map.autoUpdate() ? 1 : 0; });
}

// A map that updates by itself draws after the next world update, which the
// redraw asks for.
void native_com_talvora_kwm22_ImageShadowMap_setAutoUpdate(JRIEnv* env, jref self, NPBool on) {
  changeAs<ImageShadowMap>(env, self, [&](ImageShadowMap& map) { map.setAutoUpdate(on != 0); });
}

int32_t native_com_talvora_kwm22_ImageShadowMap_getBlur(JRIEnv* env, jref self) {
  return readAs<ImageShadowMap, int32_t>(env, self, [](ImageShadowMap& map) { return map.blur(); });
}

void native_com_talvora_kwm22_ImageShadowMap_setBlur(JRIEnv* env, jref self, int32_t blur) {
  if (negative(env, blur)) return;
  changeAs<ImageShadowMap>(env, self, [&](ImageShadowMap& map) { map.setBlur(blur); });
}

int32_t native_com_talvora_kwm22_ImageShadowMap_getWidth(JRIEnv* env, jref self) {
  return readAs<ImageShadowMap, int32_t>(env, self, [](ImageShadowMap& map) { return map.mapWidth(); });
}

int32_t native_com_talvora_kwm22_ImageShadowMap_getHeight(JRIEnv* env, jref self) {
  return readAs<ImageShadowMap, int32_t>(env, self, [](ImageShadowMap& map) { return map.mapHeight(); });
}

void native_com_talvora_kwm22_ImageShadowMap_setWidth(JRIEnv* env, jref self, int32_t width) {
  if (negative(env, width)) return;
  changeAs<ImageShadowMap>(env, self, [&](ImageShadowMap& map) { map.setMapWidth(width); });
}

void native_com_talvora_kwm22_ImageShadowMap_setHeight(JRIEnv* env, jref self, int32_t height) {
  if (negative(env, height)) return;
  changeAs<ImageShadowMap>(env, self, [&](ImageShadowMap& map) { map.setMapHeight(height); });
}

jref native_com_talvora_kwm22_ImageShadowMap_getShadowPlane(JRIEnv* env, jref self) {
  Handout plane;
  withObjectAs<ImageShadowMap>(env, self, [&](ImageShadowMap& map) { plane = handoutOf(map.shadowPlane()); });
  return handOver(env, plane);
}

// The plane must be a shadow plane of the map's own world. A wrapper that
// names nothing there (gone, or of another world) is no object at all (111);
// an object that is not a shadow plane is the wrong kind of node (106).
void native_com_talvora_kwm22_ImageShadowMap_setShadowPlane(JRIEnv* env, jref self, jref geometry) {
  if (!geometry) {
    postMessage(env, kIllegalArgument, 111);
    return;
  }
  const uint32_t handle = handleOf(env, geometry);
  Rejection rejection;
  withObjectAs<ImageShadowMap>(env, self, [&](ImageShadowMap& map) {
    kwm::scene::World* world = map.world();
    kwm::scene::WorldObject* object = world ? objectInWorld(handle, *world) : nullptr;
    if (!object) {
      rejection.set(kIllegalArgument, 111);
      return;
    }
    auto* node = dynamic_cast<kwm::scene::SceneNode*>(object);
    switch (node ? map.assignShadowPlane(node) : ImageShadowMap::PlaneChange::notAPlane) {
      case ImageShadowMap::PlaneChange::done:
        requestRedraw(map);
        return;
      case ImageShadowMap::PlaneChange::none:
        rejection.set(kIllegalArgument, 111);
        return;
      case ImageShadowMap::PlaneChange::notAPlane:
        rejection.set(kIllegalArgument, 106);
        return;
    }
  });
  rejection.post(env);
}

int32_t native_com_talvora_kwm22_ImageShadowMap_getType(JRIEnv*, jref) {
  return static_cast<int32_t>(kwm::scene::NodeType::imageShadowMap);
}

NPBool native_com_talvora_kwm22_ImageShadowMap_isAvailable(JRIEnv* env, jref self) {
  return readAs<ImageShadowMap, NPBool>(env, self,
                                        [](ImageShadowMap& map) { return map.isAvailable() ? 1 : 0; });
}

// One render, after the next world update.
void native_com_talvora_kwm22_ImageShadowMap_update(JRIEnv* env, jref self) {
  changeAs<ImageShadowMap>(env, self, [](ImageShadowMap& map) { map.update(); });
}

}  // extern "C"
