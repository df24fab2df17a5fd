#include "scene/group_node.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"
#include "scene/tree_depth.h"

namespace kwm::scene {
namespace {

// Bytes of one child ref.
constexpr std::size_t kRefBytes = 4;

// The group's tolerance for rewriting a stored box component.
constexpr float kBoundRewriteTolerance = 0.000001f;

// Keeps the stored value when the new one is within the tolerance, so tiny differences do not
// alter the box. Stored 2.0 with fresh 2.5 gives 2.5.
float settle(float stored, float fresh) {
  // A NaN on either side counts as a change, so a box can recover from one.
  return std::fabs(fresh - stored) <= kBoundRewriteTolerance ? stored : fresh;
}

}  // namespace

// Destroys the children last to first; the vector's own destructor promises no order.
GroupNode::~GroupNode() {
  while (!children_.empty()) children_.pop_back();
}

SceneNode* GroupNode::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

bool GroupNode::fitsBelow(const SceneNode& child) const {
  return static_cast<int64_t>(depth()) + 1 + child.heightBelow() <= kMaxTreeDepth;
}

bool GroupNode::addChild(std::unique_ptr<SceneNode> child) {
  if (!child || child->parent_ || isDescendantOf(child.get()) || !fitsBelow(*child)) return false;
  child->parent_ = this;
  // The path above grows only where the new child is the tallest below.
  int32_t height = child->heightBelow_ + 1;
  for (SceneNode* n = this; n && n->heightBelow_ < height; n = n->parent_, ++height) n->heightBelow_ = height;
  children_.push_back(std::move(child));
  markBoundDirty();
  return true;
}

std::unique_ptr<SceneNode> GroupNode::removeChild(int index) {
  if (index < 0 || index >= childCount()) return nullptr;
  std::unique_ptr<SceneNode> child = std::move(children_[static_cast<size_t>(index)]);
  children_.erase(children_.begin() + index);
  child->parent_ = nullptr;
  // Heights above shrink only where the removed branch was the tallest: each
  // is then taken again from its children (stopping at the first child that
  // still reaches it), up to the first one that stays as it was.
  int32_t gave = child->heightBelow_ + 1;
  for (SceneNode* n = this; n && gave == n->heightBelow_; n = n->parent_) {
    const int32_t old = n->heightBelow_;
    int32_t height = 0;
    for (int i = 0; i < n->childCount() && height < old; ++i)
      if (const SceneNode* c = n->child(i)) height = std::max(height, c->heightBelow_ + 1);
    if (height == old) break;
    n->heightBelow_ = height;
    gave = old + 1;
  }
  markBoundDirty();
  return child;
}

void GroupNode::update(float t) {
  if (!isVisible()) return;
  for (size_t i = children_.size(); i-- > 0;) children_[i]->update(t);
}

void GroupNode::rayTest(Vec3 p0, Vec3 p1, HitRecord& hit) {
  if (!isVisible() || !isHitTestable() || children_.empty()) return;
  // The box is in the parent's space, so it is tested before the segment is converted for the
  // children.
  if (!boundBox().intersectsSegment(p0, p1)) return;
  const Matrix4 toLocal = parentToLocal();
  const Vec3 q0 = toLocal.transformPoint(p0), q1 = toLocal.transformPoint(p1);
  for (size_t i = children_.size(); i-- > 0;) children_[i]->rayTest(q0, q1, hit);
}

void GroupNode::resolveReferences() {
  for (size_t i = children_.size(); i-- > 0;) children_[i]->resolveReferences();
}

// Joins the children's boxes, carried into the parent's space, into one axis-aligned hull. A group
// without children keeps its stored box.
void GroupNode::recomputeBoundBox() {
  if (children_.empty()) return;
  const Matrix4 local = localToParent();
  BoundBox hull;
  for (size_t i = children_.size(); i-- > 0;) {
    const BoundBox carried = children_[i]->boundBox().transformed(local).axisAlignedHull();
    // The last child comes first in this loop and starts the hull, so no default box gets joined
    // in.
    hull = i + 1 == children_.size() ? carried : hull.united(carried);
  }
  const Matrix4& stored = storedBoundBox().matrix();
  const Matrix4& fresh = hull.matrix();
  Vec3 rows[4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) rows[r][c] = settle(stored(r, c), fresh(r, c));
  storeBoundBox(BoundBox::fromEdges(rows[0], rows[1], rows[2], rows[3]));
}

// A child whose copy is not a scene node is left out, and the others keep their order.
std::unique_ptr<WorldObject> GroupNode::clone() const {
  std::unique_ptr<WorldObject> copy = SceneNode::clone();
  auto* group = dynamic_cast<GroupNode*>(copy.get());
  if (!group) return copy;
  for (const auto& c : children_)
    if (std::unique_ptr<SceneNode> childCopy = cloneNode(*c)) group->addChild(std::move(childCopy));
  return copy;
}

void GroupNode::visitFields(PayloadFields& v) {
  SceneNode::visitFields(v);
  auto count = static_cast<uint32_t>(children_.size());
  v.list("children", count, kRefBytes);
  ObjectRefs* table = v.table();
  for (uint32_t i = 0; i < count; ++i) {
    v.element(i);
    WorldObject* child = v.incoming() ? nullptr : children_[i].get();
    const int32_t ref = v.ref(nullptr, RefClass::node, RefUse::adopt, child);
    if (!table) continue;
    // A record may name itself, being in the table while it is read; adopting
    // it, or an ancestor, would make the tree a loop.
    auto* candidate = dynamic_cast<SceneNode*>(child);
    if (!candidate || isDescendantOf(candidate) || candidate->parent()) continue;
    if (!fitsBelow(*candidate)) {
      // Walks over the tree recurse once per level: a file deeper than the
      // bound is refused as a whole rather than shown cut.
      table->refuseTreeDepth();
      break;
    }
    addChild(table->adoptNode(ref));
  }
  v.endList();
}

std::unique_ptr<SceneNode> cloneNode(const SceneNode& node) {
  std::unique_ptr<WorldObject> copy = node.clone();
  // The type is tested while copy still owns the object, so a copy of the wrong type is destroyed
  // rather than leaked.
  if (!dynamic_cast<SceneNode*>(copy.get())) return nullptr;
  return std::unique_ptr<SceneNode>(static_cast<SceneNode*>(copy.release()));
}

}  // namespace kwm::scene
