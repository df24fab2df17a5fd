// BoundBox: a node's extent in the coordinate frame of its parent.
//
// The box is kept as a Matrix4 whose rows 0..2 are its edge vectors X, Y, Z and
// whose row 3 is a corner C; it covers C + s X + t Y + u Z for s, t, u in 0..1.
// Storing it as a matrix means that carrying a box into another frame is one
// matrix product (edges transform as directions, the corner as a point), and the
// renderer can push a box through its whole view projection the same way to
// get the corners in clip space. Boxes made by groups are axis-aligned:
// X = (dx, 0, 0), Y = (0, dy, 0), Z = (0, 0, dz) and C the minimum corner.
// A box whose three edges are all zero is empty.
#pragma once

#include "core/matrix4.h"
#include "core/vec3.h"

namespace kwm {

class BoundBox {
 public:
  // Empty: zero edges, corner at the origin.
  BoundBox() : m_(Matrix4::fromRows({}, {}, {}, {})) {}

  static BoundBox fromEdges(Vec3 x, Vec3 y, Vec3 z, Vec3 corner) {
    return BoundBox(Matrix4::fromRows(x, y, z, corner));
  }
  // An axis-aligned box from its minimum corner and its extents.
  static BoundBox axisAligned(Vec3 minCorner, Vec3 extent) {
    return fromEdges({extent.x, 0, 0}, {0, extent.y, 0}, {0, 0, extent.z}, minCorner);
  }

  const Matrix4& matrix() const { return m_; }
  Vec3 xAxis() const { return m_.row(0); }
  Vec3 yAxis() const { return m_.row(1); }
  Vec3 zAxis() const { return m_.row(2); }
  Vec3 origin() const { return m_.row(3); }

  bool isEmpty() const { return xAxis().isZero() && yAxis().isZero() && zAxis().isZero(); }
  // Edges along the axes with no negative extent: the corner is the minimum
  // corner and (X.x, Y.y, Z.z) the extents, so the box is its own hull.
  bool isAxisAligned() const;
  // (X.x, Y.y, Z.z); the extents when the box is axis-aligned.
  Vec3 diagonalExtent() const { return {m_(0, 0), m_(1, 1), m_(2, 2)}; }

  // Corner i: C plus X when bit 0 of i is set, Y for bit 1, Z for bit 2.
  Vec3 corner(int i) const;

  // The box carried by an affine matrix (B M). Not axis-aligned in general.
  BoundBox transformed(const Matrix4& m) const;
  // The smallest axis-aligned box holding the eight corners. An axis-aligned
  // box is returned unchanged, so its values are not disturbed by rounding.
  BoundBox axisAlignedHull() const;
  // Per axis, the minimum of the two minimum corners and the maximum of corner
  // plus extent, over the hulls of both boxes. An empty box is a point here, not
  // nothing: whether an empty child widens its group is the group's decision.
  BoundBox united(const BoundBox& other) const;

  // Slab test of the segment p0 -> p1 against the box, both in the same frame.
  // An empty box is never hit; a flat box (one or two zero edges) can be. When
  // hit, *entry (if given) receives the segment fraction 0..1 where the segment
  // enters the box, 0 when p0 lies inside. Axis-aligned boxes are tested
  // directly, others in their own edge coordinates; a box that is neither
  // axis-aligned nor solid (a skewed flat box) is tested through its hull.
  // Non-finite input misses.
  bool intersectsSegment(Vec3 p0, Vec3 p1, float* entry = nullptr) const;

  friend bool operator==(const BoundBox& a, const BoundBox& b) { return a.m_ == b.m_; }

 private:
  explicit BoundBox(const Matrix4& m) : m_(m) {}

  Matrix4 m_;
};

}  // namespace kwm
