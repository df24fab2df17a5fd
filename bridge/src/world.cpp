// The natives of com/talvora/kwm22/World.
#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/object_kind.h"
#include "scene/scene_node.h"

using namespace kwm::bridge;

extern "C" {

float native_com_talvora_kwm22_World_getTime(JRIEnv* env, jref self) {
  float time = 0.0f;
  withWorld(env, self, [&](kwm::scene::World& world) { time = world.time(); });
  return time;
}

}  // extern "C"

extern "C" {

jref native_com_talvora_kwm22_World_findSceneNode(JRIEnv* env, jref self, jref name) {
  const kwm::WideString wanted = wideFromJava(env, name);
  uint32_t handle = 0;
  kwm::scene::WrapperClass wrapper = kwm::scene::WrapperClass::none;
  withWorld(env, self, [&](kwm::scene::World& world) {
    kwm::scene::SceneNode* node = world.findSceneNode(wanted);
    if (!node) return;
    const kwm::scene::KindInfo* info = kwm::scene::kindInfo(node->kind());
    if (!info || info->wrapper == kwm::scene::WrapperClass::none) return;
    wrapper = info->wrapper;
    handle = node->peerLink().handle(node, node->kind());
  });
  return handle ? handOver(env, handle, wrapper) : nullptr;
}

}  // extern "C"
