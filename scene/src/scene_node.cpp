/*
 * Gives scene nodes their place in the tree, their transforms, and a cached bound box that is
 * recomputed on demand. Walks towards the root follow parent_, and changes mark boxes dirty
 * upwards until they meet one already dirty. boundBox later repairs the dirty part from the bottom
 * up.
 */
#include "scene/scene_node.h"

#include <algorithm>
#include <vector>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "core/visibility.h"
#include "loop/module_state.h"
#include "scene/payload_fields.h"

namespace kwm::scene {

// A node counts as its own descendant, and so as its own ancestor; null gives false.
bool SceneNode::isDescendantOf(const SceneNode* other) const {
  if (!other) return false;
  for (const SceneNode* n = this; n; n = n->parent_)
    if (n == other) return true;
  return false;
}

bool SceneNode::isAncestorOf(const SceneNode* other) const {
  return other != nullptr && other->isDescendantOf(this);
}

void SceneNode::setVisibility(float visibility) {
  visibility_ = std::clamp(visibility, 0.0f, 1.0f);
  markBoundDirty();
}

bool SceneNode::isVisible() const { return kwm::isVisible(visibility_); }

Matrix4 SceneNode::localToWorld() const {
  Matrix4 m = localToParent();
  // Each parent is multiplied on the right, so the node's own transform applies first.
  // worldToLocal builds the opposite order by multiplying on the left.
  for (const SceneNode* p = parent_; p; p = p->parent_) m = m * p->localToParent();
  return m;
}

Matrix4 SceneNode::worldToLocal() const {
  Matrix4 m = parentToLocal();
  for (const SceneNode* p = parent_; p; p = p->parent_) m = p->parentToLocal() * m;
  return m;
}

Matrix4 SceneNode::parentToWorld() const { return parent_ ? parent_->localToWorld() : Matrix4(); }

// Counts the node itself, so a root has depth 1.
int SceneNode::depth() const {
  int levels = 0;
  for (const SceneNode* n = this; n; n = n->parent_) ++levels;
  return levels;
}

const BoundBox& SceneNode::boundBox() {
  if (!boundDirty_) return bound_;
  // Every dirty descendant is brought up to date before its parent, so that a
  // group's recomputeBoundBox finds its children's boxes clean and never
  // recurses. A clean child's subtree is clean (marking walks up), and is not
  // entered.
  struct Pending {
    SceneNode* node;
    int nextChild;
  };
  std::vector<Pending> pending{{this, 0}};
  while (!pending.empty()) {
    Pending& top = pending.back();
    if (top.nextChild < top.node->childCount()) {
      // The index advances before the push, which may reallocate the vector and leave top
      // dangling.
      SceneNode* c = top.node->child(top.nextChild++);
      if (c && c->boundDirty_) pending.push_back({c, 0});
      continue;
    }
    SceneNode* done = top.node;
    pending.pop_back();
    done->recomputeBoundBox();
    done->boundDirty_ = false;
  }
  return bound_;
}

// Stops at the first dirty node because its ancestors are dirty already. Clearing a flag while a
// descendant is still dirty would break this.
void SceneNode::markBoundDirty() {
  for (SceneNode* n = this; n && !n->boundDirty_; n = n->parent_) n->boundDirty_ = true;
}

// Decided at the first call and then kept, so a later change of name or flag has no effect. With
// the flag set, a name starting with '%' turns hit testing off.
bool SceneNode::isHitTestable() {
  if (!hitDecided_) {
    hitDecided_ = true;
    const WideString& n = name();
    hitTestable_ = !(loop::moduleState().nodeFlag() && !n.empty() && n[0] == u'%');
  }
  return hitTestable_;
}

void SceneNode::rayTest(Vec3 p0, Vec3 p1, HitRecord& hit) {
  static_cast<void>(p0);
  static_cast<void>(p1);
  static_cast<void>(hit);
}

void SceneNode::visitFields(PayloadFields& v) {
  float visibility = visibility_;
  // Goes through the setter so that a value read in is clamped and the bounds are marked.
  if (v.f32("visibility", visibility)) setVisibility(visibility);
}

void SceneNode::copyFieldsTo(WorldObject& copy) const {
  WorldObject::copyFieldsTo(copy);
  static_cast<SceneNode&>(copy).setVisibility(visibility_);
}

}  // namespace kwm::scene
