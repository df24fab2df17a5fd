// The natives of com/talvora/kwm22/SceneNode: a node's place in its tree, its
// visibility and its bound box.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/scene_node.h"

using namespace kwm::bridge;
using kwm::Vec3;
using kwm::scene::SceneNode;

namespace {

// Row `row` of the bound box (three edges, then the corner) as a new vector.
jref boundRow(JRIEnv* env, jref self, int row) {
  Vec3 v;
  if (!withObjectAs<SceneNode>(env, self, [&](SceneNode& node) { v = node.boundBox().matrix().row(row); }))
    return nullptr;
  return newVector(env, v);
}

// Whether this node and the argument, resolved in this node's world, stand in
// the relation; an argument of another world, or none, is in no relation.
template <typename Relation>
NPBool related(JRIEnv* env, jref self, jref other, Relation relation) {
  const uint32_t otherHandle = nodeHandleOf(env, other);
  if (otherHandle == 0) return 0;
  bool result = false;
  withObjectAs<SceneNode>(env, self, [&](SceneNode& node) {
    SceneNode* argument = objectInWorldAs<SceneNode>(otherHandle, *node.world());
    result = argument && relation(node, *argument);
  });
  return result ? 1 : 0;
}

}  // namespace

extern "C" {

jref native_com_talvora_kwm22_SceneNode_getBoundOrigin(JRIEnv* env, jref self) {
  return boundRow(env, self, 3);
}
jref native_com_talvora_kwm22_SceneNode_getBoundXAxis(JRIEnv* env, jref self) {
  return boundRow(env, self, 0);
}
jref native_com_talvora_kwm22_SceneNode_getBoundYAxis(JRIEnv* env, jref self) {
  return boundRow(env, self, 1);
}
jref native_com_talvora_kwm22_SceneNode_getBoundZAxis(JRIEnv* env, jref self) {
  return boundRow(env, self, 2);
}

jref native_com_talvora_kwm22_SceneNode_getChild(JRIEnv* env, jref self, int32_t index) {
  if (index < 0) {
    postMessage(env, kIndexOutOfBounds, 110);
    return nullptr;
  }
  Handout child;
  Rejection rejected;
  withObjectAs<SceneNode>(env, self, [&](SceneNode& node) {
    if (index >= node.childCount()) {
      rejected.set(kIndexOutOfBounds, 110);
      return;
    }
    child = handoutOf(node.child(index));
  });
  if (rejected) {
    rejected.post(env);
    return nullptr;
  }
  return handOver(env, child);
}

int32_t native_com_talvora_kwm22_SceneNode_getNumChildren(JRIEnv* env, jref self) {
  return readAs<SceneNode, int32_t>(env, self, [](SceneNode& node) { return node.childCount(); });
}

jref native_com_talvora_kwm22_SceneNode_getParent(JRIEnv* env, jref self) {
  Handout parent;
  withObjectAs<SceneNode>(env, self, [&](SceneNode& node) { parent = handoutOf(node.parent()); });
  return handOver(env, parent);
}

int32_t native_com_talvora_kwm22_SceneNode_getType(JRIEnv* env, jref self) {
  return readAs<SceneNode, int32_t>(env, self,
                                    [](SceneNode& node) { return static_cast<int32_t>(node.type()); });
}

float native_com_talvora_kwm22_SceneNode_getVisibility(JRIEnv* env, jref self) {
  return readAs<SceneNode, float>(env, self, [](SceneNode& node) { return node.visibility(); });
}

// The wrapper's own handle, while it names a live node (0 after its node has
// gone, so that a stale node is nobody's ancestor).
int32_t native_com_talvora_kwm22_SceneNode_internal_0005f_0005fGetNodeHandle(JRIEnv* env, jref self) {
  const uint32_t handle = handleOf(env, self);
  const bool live = withObjectAs<SceneNode>(env, self, [](SceneNode&) {});
  return live ? static_cast<int32_t>(handle) : 0;
}

NPBool native_com_talvora_kwm22_SceneNode_isAncestorOf(JRIEnv* env, jref self, jref node) {
  return related(env, self, node, [](SceneNode& a, SceneNode& b) { return a.isAncestorOf(&b); });
}

NPBool native_com_talvora_kwm22_SceneNode_isDescendantOf(JRIEnv* env, jref self, jref node) {
  return related(env, self, node, [](SceneNode& a, SceneNode& b) { return a.isDescendantOf(&b); });
}

NPBool native_com_talvora_kwm22_SceneNode_isVisible(JRIEnv* env, jref self) {
  return readAs<SceneNode, bool>(env, self, [](SceneNode& node) { return node.isVisible(); }) ? 1 : 0;
}

void native_com_talvora_kwm22_SceneNode_setVisibility(JRIEnv* env, jref self, float visibility) {
  if (!(visibility >= 0.0f && visibility <= 1.0f)) {  // NaN too
    postMessage(env, kIllegalArgument, 104);
    return;
  }
  changeAs<SceneNode>(env, self, [&](SceneNode& node) { node.setVisibility(visibility); });
}

}  // extern "C"
