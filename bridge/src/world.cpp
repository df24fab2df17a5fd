// The natives of com/talvora/kwm22/World.
#include "bridge/peer.h"
#include "glue.h"

using namespace kwm::bridge;

extern "C" {

float native_com_talvora_kwm22_World_getTime(JRIEnv* env, jref self) {
  float time = 0.0f;
  withWorld(env, self, [&](kwm::scene::World& world) { time = world.time(); });
  return time;
}

}  // extern "C"
