// The natives of com/talvora/kwm22/Node: any named world object.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"

using namespace kwm::bridge;

extern "C" {

jref native_com_talvora_kwm22_Node_getName(JRIEnv* env, jref self) {
  kwm::WideString name;
  if (!withWorldObject(env, self, [&](kwm::scene::WorldObject& object) { name = object.name(); }))
    return nullptr;
  return javaFromWide(env, name);
}

int32_t native_com_talvora_kwm22_Node_getNodeID(JRIEnv* env, jref self) {
  int32_t id = 0;
  withWorldObject(env, self, [&](kwm::scene::WorldObject& object) { id = object.id(); });
  return id;
}

NPBool native_com_talvora_kwm22_Node_isEqual(JRIEnv* env, jref self, jref other) {
  // The other object's id is read the same way, through its own handle; a
  // null or dead one equals nothing.
  int32_t otherId = 0;
  if (!other || !withWorldObject(env, other, [&](kwm::scene::WorldObject& o) { otherId = o.id(); })) return 0;
  bool equal = false;
  withWorldObject(env, self, [&](kwm::scene::WorldObject& object) { equal = object.id() == otherId; });
  return equal ? 1 : 0;
}

}  // extern "C"
