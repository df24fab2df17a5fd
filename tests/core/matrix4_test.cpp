/*
 * Checks the 4x4 matrix and its flag word, which records what structure the values have and lets
 * products and point transforms take shortcuts. Random matrices of six structures are sent through
 * the shortcut and the general path, and the results must agree exactly. The word must never claim
 * more than the values bear out, so it is checked after products, inverses, transposes and element
 * writes. Vectors are rows, so in a product the left factor acts first. The generators are seeded
 * with fixed numbers, which makes a failing case repeatable.
 */
#include "core/matrix4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace kwm {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void expectNear(Vec3 a, Vec3 b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void expectNear(const Matrix4& a, const Matrix4& b, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tol) << r << "," << c;
}

// One matrix of each structure, with values drawn from rng; its flags are the
// word the structure names.
enum class Kind { Identity, Translation, Scale, Rotation, Affine, Projective };
// Lists the structures for the loops below; a new enumerator also needs its entry here and a case
// in each switch, or the tests pass it by.
constexpr Kind kKinds[] = {Kind::Identity, Kind::Translation, Kind::Scale,
                           Kind::Rotation, Kind::Affine,      Kind::Projective};

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Identity:
      return "identity";
    case Kind::Translation:
      return "translation";
    case Kind::Scale:
      return "scale";
    case Kind::Rotation:
      return "rotation";
    case Kind::Affine:
      return "affine";
    case Kind::Projective:
      return "projective";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "";
}

Matrix4 make(Kind k, std::mt19937& rng) {
  std::uniform_real_distribution<float> d(-3.0f, 3.0f);
  // Braces evaluate left to right, so x, y and z are drawn in that order.
  auto v3 = [&] { return Vec3{d(rng), d(rng), d(rng)}; };
  switch (k) {
    case Kind::Identity:
      return Matrix4();
    case Kind::Translation:
      return Matrix4::translation(v3());
    case Kind::Scale:
      return Matrix4::scale(v3());
    case Kind::Rotation:
      return Matrix4::rotation(v3(), d(rng));
    case Kind::Affine:
      return Matrix4::fromRows(v3(), v3(), v3(), v3());
    case Kind::Projective: {
      std::array<float, 16> v;
      for (float& x : v) x = d(rng);
      return Matrix4::fromValues(v);
    }
  }
  return Matrix4();
}

// The words nest as sets of bits: 63 contains all the others, 15 contains 7, and 7 contains 3. 19
// and 15 share just 3, so a translation times a scale is expected to be merely affine.
uint32_t expectedFlags(Kind k) {
  switch (k) {
    case Kind::Identity:
      return 63;
    case Kind::Translation:
      return 19;
    case Kind::Scale:
      return 15;
    case Kind::Rotation:
      return 7;
    case Kind::Affine:
      return 3;
    case Kind::Projective:
      return 0;
  }
  return 0;
}

// A word holds for a matrix when every property it claims is true of the values.
bool flagsHold(const Matrix4& m) { return (m.flags() & Matrix4::deriveFlags(m.values())) == m.flags(); }

TEST(Matrix4, FactoriesCarryTheirWords) {
  std::mt19937 rng(7);
  for (Kind k : kKinds) EXPECT_EQ(make(k, rng).flags(), expectedFlags(k)) << kindName(k);
  // A zero angle yields the identity's values, and the factory must then give the stronger word 63
  // instead of a rotation's 7.
  EXPECT_EQ(Matrix4::rotation({0, 0, 1}, 0.0f).flags(), 63u);
}

// Every pair of structures: the shortcut product equals the full product
// element for element, carries the AND of the words, and that word holds.
TEST(Matrix4, ShortcutProductEqualsGeneralProductForEveryFlagPair) {
  for (Kind ka : kKinds) {
    for (Kind kb : kKinds) {
      SCOPED_TRACE(std::string(kindName(ka)) + " x " + kindName(kb));
      // Each pair gets a seed of its own, such as 12 for translation times scale, so its matrices
      // do not depend on which pairs ran before.
      std::mt19937 rng(static_cast<unsigned>(static_cast<int>(ka) * 10 + static_cast<int>(kb)));
      for (int trial = 0; trial < 50; ++trial) {
        const Matrix4 a = make(ka, rng), b = make(kb, rng);
        const Matrix4 fast = a * b, full = Matrix4::multiplyGeneral(a, b);
        ASSERT_EQ(fast.flags(), a.flags() & b.flags());
        // Compared exactly, not within a tolerance: a shortcut may leave out terms that are zero,
        // but the terms it keeps must round just as in the full product.
        for (int i = 0; i < 16; ++i) ASSERT_EQ(fast.values()[i], full.values()[i]) << i;
        ASSERT_TRUE(flagsHold(fast));
      }
    }
  }
}

// A zero scale makes a transform's inverse infinite. Products with such a
// factor keep the zeros its structure promises exact (0 x inf is never formed
// there), so the product's word still holds; the full product would put NaN in
// them.
TEST(Matrix4, StructuralZerosStayExactWithInfiniteFactors) {
  const float inf = std::numeric_limits<float>::infinity();
  // Both infinite scales also carry finite entries, so the products mix infinities of both signs
  // with ordinary numbers and structural zeros.
  const Matrix4 infScale = Matrix4::scale({inf, 2, -inf});
  const Matrix4 infScale2 = Matrix4::scale({3, inf, 1});
  const Matrix4 t = Matrix4::translation({1, -2, 3});
  const Matrix4 r = Matrix4::rotation({1, 2, 3}, 0.5f);
  const Matrix4 affine = Matrix4::fromRows({1, 2, 3}, {0.5f, 1, 0.3f}, {0.1f, 0.2f, 1}, {4, 5, 6});
  const struct {
    const char* name;
    Matrix4 a, b;
  } cases[] = {
      {"inf scale x inf scale", infScale, infScale2}, {"inf scale x translation", infScale, t},
      {"translation x inf scale", t, infScale},       {"inf scale x rotation", infScale, r},
      {"rotation x inf scale", r, infScale},          {"affine x inf scale", affine, infScale},
      {"inf scale x affine", infScale, affine},       {"identity x inf scale", Matrix4(), infScale},
      {"inf scale x identity", infScale, Matrix4()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix4 p = c.a * c.b;
    EXPECT_EQ(p.flags(), c.a.flags() & c.b.flags());
    EXPECT_TRUE(flagsHold(p));
  }
  const Matrix4 both = infScale * infScale2;
  // The diagonal still multiplies normally: inf * 3, 2 * inf and -inf * 1.
  EXPECT_EQ(both(0, 0), inf);
  EXPECT_EQ(both(1, 1), inf);
  EXPECT_EQ(both(2, 2), -inf);
}

TEST(Matrix4, ShortcutPointTransformEqualsGeneral) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(-5.0f, 5.0f);
  for (Kind k : kKinds) {
    SCOPED_TRACE(kindName(k));
    for (int trial = 0; trial < 50; ++trial) {
      const Matrix4 m = make(k, rng);
      const Vec3 p{d(rng), d(rng), d(rng)};
      // The four-component transform with w = 1 serves as the reference; its w is divided out for
      // the projective kind alone, since the other structures leave it at 1.
      const Vec4 h = m.transform({p.x, p.y, p.z, 1.0f});
      const Vec3 expected =
          k == Kind::Projective ? Vec3{h.x / h.w, h.y / h.w, h.z / h.w} : Vec3{h.x, h.y, h.z};
      ASSERT_EQ(m.transformPoint(p), expected);
      // With w = 0 the fourth row drops out, so directions ignore translation. They are not
      // divided by the resulting w, not even under a projective matrix.
      const Vec4 hv = m.transform({p.x, p.y, p.z, 0.0f});
      ASSERT_EQ(m.transformVector(p), (Vec3{hv.x, hv.y, hv.z}));
    }
  }
}

TEST(Matrix4, ProjectivePointTransformDividesByW) {
  // Column 3 copies z into w, so points are divided by their depth.
  const Matrix4 m = Matrix4::fromValues({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0});
  EXPECT_EQ(m.flags(), 0u);
  // Point (4, 6, 2) becomes (8, 12, 3) with w = 2, hence (4, 6, 1.5).
  EXPECT_EQ(m.transformPoint({4, 6, 2}), (Vec3{4, 6, 1.5f}));
  EXPECT_EQ(m.transformPoint({1, 1, 4}), (Vec3{0.5f, 0.5f, 1.25f}));
  // The same matrix gives this direction w = 4, and the result stays undivided.
  EXPECT_EQ(m.transformVector({1, 1, 4}), (Vec3{2, 2, 4}));
}

TEST(Matrix4, RowVectorConventions) {
  // Translation sits in the fourth row and a b applies a first.
  const Matrix4 t = Matrix4::translation({1, 2, 3});
  EXPECT_EQ(t.row(3), (Vec3{1, 2, 3}));
  EXPECT_EQ(t.transformPoint({0, 0, 0}), (Vec3{1, 2, 3}));
  EXPECT_EQ(t.transformVector({1, 1, 1}), (Vec3{1, 1, 1}));
  const Matrix4 r = Matrix4::rotation({0, 0, 1}, kPi / 2);
  expectNear(r.transformPoint({1, 0, 0}), {0, 1, 0});
  // Turning first gives (0, 1, 0), then the move adds (1, 2, 3).
  expectNear((r * t).transformPoint({1, 0, 0}), {1, 3, 3});
  // Moving first gives (2, 2, 3), which the quarter turn takes to (-2, 2, 3).
  expectNear((t * r).transformPoint({1, 0, 0}), {-2, 2, 3});
  // A half turn about z around the centre (1, 0, 0) takes the origin to (2, 0, 0).
  const Matrix4 about =
      Matrix4::translation({-1, 0, 0}) * Matrix4::rotation({0, 0, 1}, kPi) * Matrix4::translation({1, 0, 0});
  // The origin goes to (-1, 0, 0), is turned to (1, 0, 0) and moves back to (2, 0, 0).
  expectNear(about.transformPoint({0, 0, 0}), {2, 0, 0});
}

TEST(Matrix4, RotationAboutAnyAxisIsRightHanded) {
  expectNear(Matrix4::rotation({1, 0, 0}, kPi / 2).transformPoint({0, 1, 0}), {0, 0, 1});
  expectNear(Matrix4::rotation({0, 1, 0}, kPi / 2).transformPoint({0, 0, 1}), {1, 0, 0});
  // The axis is normalised first; a zero axis is the y axis.
  expectNear(Matrix4::rotation({0, 0, 5}, 0.3f), Matrix4::rotation({0, 0, 1}, 0.3f));
  expectNear(Matrix4::rotation({0, 0, 0}, 0.3f), Matrix4::rotation({0, 1, 0}, 0.3f));
}

TEST(Matrix4, InverseOfEveryStructure) {
  std::mt19937 rng(3);
  for (Kind k : kKinds) {
    SCOPED_TRACE(kindName(k));
    for (int trial = 0; trial < 20; ++trial) {
      const Matrix4 m = make(k, rng);
      const auto inv = m.inverse();
      ASSERT_TRUE(inv.has_value());
      // An inverse keeps the structure of its matrix, for example a scale's inverse is a scale, so
      // the word must carry over unchanged.
      EXPECT_EQ(inv->flags(), m.flags());
      // The general product looks at all sixteen elements, where a shortcut could hide a wrong
      // one. The tolerance is wider than the default because inverting a nearly singular random
      // matrix magnifies rounding.
      expectNear(Matrix4::multiplyGeneral(m, *inv), Matrix4(), 2e-4f);
    }
  }
}

TEST(Matrix4, SingularMatricesHaveNoInverse) {
  EXPECT_FALSE(Matrix4::scale({1, 0, 1}).inverse());
  // The second row is twice the first, here and in the projective matrix below.
  EXPECT_FALSE(Matrix4::fromRows({1, 2, 3}, {2, 4, 6}, {0, 0, 1}, {5, 5, 5}).inverse());
  EXPECT_FALSE(Matrix4::fromValues({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 1, 1, 1, 1}).inverse());
}

TEST(Matrix4, TransposeKeepsOnlyWordsThatStillHold) {
  const Matrix4 r = Matrix4::rotation({1, 2, 3}, 0.7f);
  // A transposed rotation is again a rotation, and also its inverse, as the product below shows.
  EXPECT_EQ(r.transposed().flags(), 7u);
  expectNear(r * r.transposed(), Matrix4());
  const Matrix4 t = Matrix4::translation({1, 2, 3}).transposed();
  // Transposing moves (1, 2, 3) into column 3, so w is no longer constant and the word falls to 0.
  // Transposing back must regain 19, which clearing bits alone could not do.
  EXPECT_EQ(t.flags(), 0u);
  EXPECT_EQ(t(2, 3), 3.0f);
  EXPECT_EQ(t.transposed(), Matrix4::translation({1, 2, 3}));
  EXPECT_EQ(t.transposed().flags(), 19u);
}

TEST(Matrix4, ElementWritesRederiveTheWord) {
  Matrix4 m;
  m.setRow(3, {1, 0, 0});
  EXPECT_EQ(m.flags(), 19u);
  // Writing the zeros back restores the identity, so the word has to grow again and not just lose
  // bits.
  m.setRow(3, {0, 0, 0});
  EXPECT_EQ(m.flags(), 63u);
  m.set(0, 0, 2.0f);
  EXPECT_EQ(m.flags(), 15u);
  // An element off the diagonal ends the scale structure. The word 7 therefore makes no claim of
  // perpendicular or unit rows, even though rotations carry it.
  m.set(1, 0, 0.5f);
  EXPECT_EQ(m.flags(), 7u);
  m.set(0, 3, 0.5f);
  EXPECT_EQ(m.flags(), 0u);
}

TEST(Vec3, Arithmetic) {
  EXPECT_EQ(cross(Vec3{1, 0, 0}, Vec3{0, 1, 0}), (Vec3{0, 0, 1}));
  EXPECT_EQ(dot(Vec3{1, 2, 3}, Vec3{4, -5, 6}), 12.0f);
  EXPECT_EQ((Vec3{3, 4, 0}.length()), 5.0f);
  EXPECT_EQ((Vec3{0, 3, 4}.normalized()), (Vec3{0, 0.6f, 0.8f}));
  // A zero vector stays zero instead of turning into NaN through a division by its length.
  EXPECT_EQ(Vec3{}.normalized(), Vec3{});
  // The fraction is not clamped, so 1.5 goes half as far again past the end.
  EXPECT_EQ(lerp(Vec3{0, 0, 0}, Vec3{2, 4, 6}, 1.5f), (Vec3{3, 6, 9}));
}

}  // namespace
}  // namespace kwm
