// The natives of com/talvora/kwm22/Transform: points carried between a group
// node's frame, its parent's and the world's, shared by every transform class.
#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "core/matrix4.h"
#include "glue.h"
#include "scene/group_node.h"

using namespace kwm::bridge;
using kwm::Matrix4;
using kwm::Vec3;
using kwm::scene::GroupNode;

namespace {

// v carried as a point (translation included) by the matrix `which` picks;
// a null vector is refused with 111 before locking.
template <typename Which>
jref carryPoint(JRIEnv* env, jref self, jref vector, Which&& which) {
  Vec3 point;
  if (!vectorArgument(env, vector, point)) return nullptr;
  Vec3 carried;
  if (!withObjectAs<GroupNode>(env, self,
                               [&](GroupNode& node) { carried = which(node).transformPoint(point); }))
    return nullptr;
  return newVector(env, carried);
}

}  // namespace

extern "C" {

jref native_com_talvora_kwm22_Transform_transformVectorToParent(JRIEnv* env, jref self, jref v) {
  return carryPoint(env, self, v, [](GroupNode& node) { return node.localToParent(); });
}

jref native_com_talvora_kwm22_Transform_transformVectorFromParent(JRIEnv* env, jref self, jref v) {
  return carryPoint(env, self, v, [](GroupNode& node) { return node.parentToLocal(); });
}

jref native_com_talvora_kwm22_Transform_transformVectorToWorld(JRIEnv* env, jref self, jref v) {
  return carryPoint(env, self, v, [](GroupNode& node) { return node.localToWorld(); });
}

jref native_com_talvora_kwm22_Transform_transformVectorFromWorld(JRIEnv* env, jref self, jref v) {
  return carryPoint(env, self, v, [](GroupNode& node) { return node.worldToLocal(); });
}

}  // extern "C"
