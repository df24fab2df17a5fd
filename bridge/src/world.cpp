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
  Handout found;
  withWorld(env, self, [&](kwm::scene::World& world) { found = handoutOf(world.findSceneNode(wanted)); });
  return handOver(env, found);
}

}  // extern "C"
