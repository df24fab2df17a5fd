// GroupNode: a scene node that owns an ordered list of children.
//
// The base of the transform family (general, level-of-detail and billboard
// transforms, clipart). A group's own local matrix is the identity here;
// transforms override it. Its bound box is the axis-aligned hull of its
// children's boxes carried into its parent's frame.
#pragma once

#include <memory>
#include <vector>

#include "scene/scene_node.h"
#include "scene/tree_depth.h"

namespace kwm::scene {

class GroupNode : public SceneNode {
 public:
  GroupNode() = default;
  // Releases the children from the last to the first.
  ~GroupNode() override;

  int childCount() const override { return static_cast<int>(children_.size()); }
  SceneNode* child(int index) const override;

  // Appends the child and makes this group its parent; the group's bound is
  // marked dirty. Refused (false, the child released and the tree unchanged):
  // a null child, one that already has a parent, this group or one of its
  // ancestors, and a child whose subtree does not fit below this group.
  bool addChild(std::unique_ptr<SceneNode> child);
  // Whether the child's subtree, placed below this group, keeps every path of
  // the tree within kMaxTreeDepth nodes (tree_depth.h).
  bool fitsBelow(const SceneNode& child) const;
  // Takes the child at the index out of the list (its parent becomes null);
  // null for an index outside the list.
  std::unique_ptr<SceneNode> removeChild(int index);

  // A visible group updates its children from the last to the first; an
  // invisible one updates nothing below it.
  void update(float t) override;
  // Skipped when invisible, not hit-testable or childless; otherwise the
  // segment is tested against the bound box and, on a hit, carried into the
  // group's frame and handed to the children from the last to the first.
  void rayTest(Vec3 p0, Vec3 p1, HitRecord& hit) override;
  void resolveReferences() override;

  // The node's fields, then clones of the children in child order.
  std::unique_ptr<WorldObject> clone() const override;

  // A child ref that names no node, a node that already has an owner, or this
  // group or one of its ancestors is passed over. A child whose subtree would
  // make the tree deeper than kMaxTreeDepth fails the payload
  // (ObjectRefs::refuseTreeDepth).
  void visitFields(PayloadFields& v) override;

 protected:
  // With no children the box stays as it is. Otherwise each child's box, from
  // the last child to the first, is carried by the local matrix, replaced by its
  // axis-aligned hull and united with the rest; a stored component is rewritten
  // only when it moves by more than 0.000001, so rounding noise in the matrices
  // does not reach what the renderer compares.
  void recomputeBoundBox() override;

 private:
  std::vector<std::unique_ptr<SceneNode>> children_;
};

// A clone as the node type it came from (clone() is declared on WorldObject).
std::unique_ptr<SceneNode> cloneNode(const SceneNode& node);

}  // namespace kwm::scene
