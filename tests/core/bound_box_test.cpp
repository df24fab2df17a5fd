/*
 * Checks BoundBox, which holds a corner and three edge vectors and so can describe turned and
 * mirrored boxes as well as aligned ones. The tests go from construction through transforms and
 * aligned hulls to unions and segment hits. Values that come out exactly in float are compared
 * exactly, while rotations bring rounding and get a tolerance.
 */
#include "core/bound_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace kwm {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

TEST(BoundBox, RowsAndEmptiness) {
  const BoundBox empty;
  EXPECT_TRUE(empty.isEmpty());
  const BoundBox b = BoundBox::axisAligned({1, 2, 3}, {4, 5, 6});
  EXPECT_FALSE(b.isEmpty());
  EXPECT_EQ(b.xAxis(), (Vec3{4, 0, 0}));
  EXPECT_EQ(b.yAxis(), (Vec3{0, 5, 0}));
  EXPECT_EQ(b.zAxis(), (Vec3{0, 0, 6}));
  EXPECT_EQ(b.origin(), (Vec3{1, 2, 3}));
  // Corner 7 is the corner plus all three edges: 1 + 4, 2 + 5 and 3 + 6.
  EXPECT_EQ(b.corner(7), (Vec3{5, 7, 9}));
  EXPECT_TRUE(b.isAxisAligned());
  // A flat box is not empty.
  EXPECT_FALSE(BoundBox::axisAligned({}, {1, 1, 0}).isEmpty());
}

TEST(BoundBox, TransformCarriesEdgesAsDirectionsAndCornerAsPoint) {
  const BoundBox b = BoundBox::axisAligned({1, 0, 0}, {2, 2, 2});
  const BoundBox moved = b.transformed(Matrix4::translation({10, 0, 0}));
  EXPECT_EQ(moved, BoundBox::axisAligned({11, 0, 0}, {2, 2, 2}));
  // The scale acts on corner and edges alike: the corner's x goes from 1 to 2, and the edges of
  // length 2 become 4, 6 and 8.
  const BoundBox scaled = b.transformed(Matrix4::scale({2, 3, 4}));
  EXPECT_EQ(scaled, BoundBox::axisAligned({2, 0, 0}, {4, 6, 8}));
}

TEST(BoundBox, HullOfATurnedBox) {
  const BoundBox unit = BoundBox::axisAligned({0, 0, 0}, {1, 1, 1});
  const BoundBox turned = unit.transformed(Matrix4::rotation({0, 0, 1}, kPi / 4));
  EXPECT_FALSE(turned.isAxisAligned());
  const BoundBox hull = turned.axisAlignedHull();
  // The turned square has its corners at (0, 0), (h, h), (0, 2h) and (-h, h), so the hull runs
  // from -h to h in x and from 0 to 2h in y.
  const float h = std::sqrt(0.5f);
  EXPECT_NEAR(hull.origin().x, -h, 1e-6f);
  EXPECT_NEAR(hull.origin().y, 0.0f, 1e-6f);
  EXPECT_NEAR(hull.diagonalExtent().x, 2 * h, 1e-6f);
  EXPECT_NEAR(hull.diagonalExtent().y, 2 * h, 1e-6f);
  EXPECT_NEAR(hull.diagonalExtent().z, 1.0f, 1e-6f);
  EXPECT_TRUE(hull.isAxisAligned());
}

TEST(BoundBox, HullKeepsAlignedBoxesExactlyAndFixesMirroredOnes) {
  // Adding 1e-3 to 0.2 and subtracting 0.2 again loses low bits in float, so a hull rebuilt from
  // its extremes would miss this exact comparison.
  const BoundBox b = BoundBox::axisAligned({0.1f, 0.2f, 0.3f}, {0.7f, 1e-3f, 3e4f});
  EXPECT_EQ(b.axisAlignedHull(), b);
  // Mirrored by a negative scale the edges point backwards; the hull puts the
  // corner back at the minimum.
  const BoundBox mirrored =
      BoundBox::axisAligned({1, 1, 1}, {2, 2, 2}).transformed(Matrix4::scale({-1, 1, 1}));
  EXPECT_FALSE(mirrored.isAxisAligned());
  // The scale takes the corner to x = -1 and the edge to -2, so the box spans -3 to -1.
  EXPECT_EQ(mirrored.axisAlignedHull(), BoundBox::axisAligned({-3, 1, 1}, {2, 2, 2}));
}

TEST(BoundBox, Union) {
  const BoundBox a = BoundBox::axisAligned({0, 0, 0}, {1, 1, 1});
  const BoundBox b = BoundBox::axisAligned({2, -1, 0.5f}, {1, 1, 1});
  // The maxima are (1, 1, 1) and (3, 0, 1.5), the minimum is (0, -1, 0), hence the size (3, 2,
  // 1.5).
  EXPECT_EQ(a.united(b), BoundBox::axisAligned({0, -1, 0}, {3, 2, 1.5f}));
  EXPECT_EQ(b.united(a), a.united(b));
  // An empty box is the point at its corner.
  EXPECT_EQ(a.united(BoundBox::axisAligned({5, 0, 0}, {})), BoundBox::axisAligned({0, 0, 0}, {5, 1, 1}));
}

struct SegmentCase {
  const char* what;
  Vec3 p0, p1;
  // The entry fraction below is compared for hits alone; misses leave it at 0 as filler.
  bool hit;
  float entry;
};

TEST(BoundBox, SegmentSlabTest) {
  const BoundBox box = BoundBox::axisAligned({0, 0, 0}, {2, 2, 2});
  // "through" covers x from -1 to 3 and meets x = 0 after 1/4 of its length. "misses a corner"
  // leaves the y slab at 0.2 but enters the x slab at 0.4, so the two ranges never overlap.
  const SegmentCase cases[] = {
      {"through", {-1, 1, 1}, {3, 1, 1}, true, 0.25f},
      {"starts inside", {1, 1, 1}, {5, 1, 1}, true, 0.0f},
      {"ends before the box", {-3, 1, 1}, {-1, 1, 1}, false, 0},
      {"passes beside", {-1, 3, 1}, {3, 3, 1}, false, 0},
      {"parallel on a face", {-1, 2, 1}, {3, 2, 1}, true, 0.25f},
      {"diagonal", {-1, -1, -1}, {1, 1, 1}, true, 0.5f},
      {"misses a corner", {-1, 1.5f, 1}, {1.5f, 4, 1}, false, 0},
      {"zero length inside", {1, 1, 1}, {1, 1, 1}, true, 0.0f},
      {"zero length outside", {3, 1, 1}, {3, 1, 1}, false, 0},
  };
  for (const SegmentCase& c : cases) {
    // Starts outside 0..1, so a hit that leaves the fraction unwritten fails the comparison.
    float entry = -1;
    EXPECT_EQ(box.intersectsSegment(c.p0, c.p1, &entry), c.hit) << c.what;
    if (c.hit) {
      EXPECT_FLOAT_EQ(entry, c.entry) << c.what;
    }
  }
}

TEST(BoundBox, SegmentAgainstEmptyFlatAndTurnedBoxes) {
  EXPECT_FALSE(BoundBox().intersectsSegment({-1, 0, 0}, {1, 0, 0}));
  const BoundBox flat = BoundBox::axisAligned({0, 0, 0}, {2, 2, 0});
  float entry = 0;
  EXPECT_TRUE(flat.intersectsSegment({1, 1, -1}, {1, 1, 1}, &entry));
  EXPECT_FLOAT_EQ(entry, 0.5f);
  EXPECT_FALSE(flat.intersectsSegment({3, 1, -1}, {3, 1, 1}));
  // Turned by 45 degrees the unit box leaves the corners of its hull empty.
  const BoundBox turned =
      BoundBox::axisAligned({0, 0, 0}, {1, 1, 1}).transformed(Matrix4::rotation({0, 0, 1}, kPi / 4));
  EXPECT_TRUE(turned.axisAlignedHull().intersectsSegment({0.6f, 0.05f, -1}, {0.6f, 0.05f, 2}));
  // Inside the turned box y is at least |x|; here 0.05 is less than 0.6, so the point lies in the
  // hull's empty corner.
  EXPECT_FALSE(turned.intersectsSegment({0.6f, 0.05f, -1}, {0.6f, 0.05f, 2}));
  EXPECT_TRUE(turned.intersectsSegment({0, 0.7f, -1}, {0, 0.7f, 2}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN coordinate has to come out as a miss, although comparisons with NaN are false whichever
  // way they are written.
  EXPECT_FALSE(flat.intersectsSegment({nan, 1, -1}, {1, 1, 1}));
}

}  // namespace
}  // namespace kwm
