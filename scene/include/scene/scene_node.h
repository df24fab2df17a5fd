// SceneNode: the base of every node of the scene and background trees.
//
// A node knows its parent (not owned), its visibility, and a bound box in its
// parent's frame that is recomputed lazily: any change marks the node and its
// ancestors dirty, and the box is rebuilt only when it is read. Leaves have no
// children; the group nodes (group_node.h) own theirs. Everything here runs
// under the world lock of the node's world.
#pragma once

#include <cstdint>

#include "core/bound_box.h"
#include "core/matrix4.h"
#include "core/vec3.h"
#include "scene/world_object.h"

namespace kwm::scene {

class GroupNode;

// The nearest hit of a pick so far; a pick starts with a distance of 1e30 and
// no node.
struct HitRecord {
  float distance = 1.0e30f;
  SceneNode* node = nullptr;
  Vec3 point;
  int32_t facetList = 0;
  float u = 0.0f;
  float v = 0.0f;
};

class SceneNode : public WorldObject {
 public:
  SceneNode() = default;

  // Node classes that the factory makes report their file kind; a node class
  // built by code alone reports none (scripts would see it as null).
  ObjectKind kind() const override { return ObjectKind::none; }
  NodeType type() const { return nodeTypeOf(kind()); }

  // Same object for scripts: equal ids.
  bool isSame(const SceneNode* other) const { return other != nullptr && other->id() == id(); }

  SceneNode* parent() const { return parent_; }
  virtual int childCount() const { return 0; }
  // Null outside 0..childCount()-1.
  virtual SceneNode* child(int index) const {
    static_cast<void>(index);
    return nullptr;
  }

  // Nodes on the path from this node's root down to it, both included (1 for
  // a root). Walks up the parents, which the depth bound keeps short.
  int depth() const;
  // Levels of the subtree below this node: 0 for a node without children,
  // else 1 + the largest of its children's. Kept up to date as children are
  // added and removed, so that a group can tell whether a subtree fits below
  // it (tree_depth.h).
  int heightBelow() const { return heightBelow_; }

  // A node is its own ancestor and its own descendant. Null is neither.
  bool isDescendantOf(const SceneNode* other) const;
  bool isAncestorOf(const SceneNode* other) const;

  float visibility() const { return visibility_; }
  // Stored clamped to 0..1 (range checks are the scripting layer's); marks the
  // bound dirty.
  void setVisibility(float visibility);
  // Visibility at least 1/256. An invisible node is skipped with its subtree by
  // the update and pick walks.
  bool isVisible() const;

  // The per-frame walk for world time t. A leaf has no work of its own.
  virtual void update(float t) { static_cast<void>(t); }

  // Local-to-parent and parent-to-local matrices; the identity for a node that
  // does not transform its children.
  virtual Matrix4 localToParent() const { return {}; }
  virtual Matrix4 parentToLocal() const { return {}; }
  // This node's local matrix, then each ancestor's up to the root.
  Matrix4 localToWorld() const;
  // The inverse chain: the root's parent-to-local first, this node's last.
  Matrix4 worldToLocal() const;
  // The ancestors' chain alone (identity for a root): the frame the bound box
  // and the local matrix live in, carried into world space.
  Matrix4 parentToWorld() const;

  // The box in the parent's frame, recomputed first when dirty. The dirty
  // part of the subtree is recomputed children first, without recursion.
  const BoundBox& boundBox();
  bool boundDirty() const { return boundDirty_; }
  // Marks this node and then its ancestors, stopping at the first one already
  // marked: everything above a marked node is marked already.
  void markBoundDirty();

  // Decided once, at the first question: a node whose name begins with '%' is
  // not hit-testable while the "MDIF" debug feature is on. Later changes to the
  // feature do not reach a node that has decided.
  bool isHitTestable();
  // The pick walk's first test: visible and hit-testable.
  bool isPickable() { return isVisible() && isHitTestable(); }

  // The pick walk with the segment p0 -> p1 in the parent's frame. A leaf is
  // skipped when invisible or not hit-testable and otherwise hits nothing here;
  // meshes test their facets.
  virtual void rayTest(Vec3 p0, Vec3 p1, HitRecord& hit);

  // Run over the scene tree when a loaded world becomes ready, so that nodes can
  // resolve names into references (lights their include lists). Groups forward
  // it to their children from the last to the first; leaves have nothing to do.
  virtual void resolveReferences() {}

  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

  // Brings the stored box up to date; called by boundBox() when dirty, before
  // the flag is cleared. Leaves other than meshes keep the empty box.
  virtual void recomputeBoundBox() {}
  const BoundBox& storedBoundBox() const { return bound_; }
  void storeBoundBox(const BoundBox& box) { bound_ = box; }

 private:
  friend class GroupNode;

  SceneNode* parent_ = nullptr;
  float visibility_ = 1.0f;
  BoundBox bound_;
  int32_t heightBelow_ = 0;
  bool boundDirty_ = true;
  bool hitTestable_ = true;
  bool hitDecided_ = false;
};

}  // namespace kwm::scene
