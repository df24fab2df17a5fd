#include "core/quat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/matrix4.h"

namespace kwm {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void expectNear(const Quat& a, const Quat& b, float tol = 1e-6f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}

void expectNear(const Matrix4& a, const Matrix4& b, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a(r, c), b(r, c), tol) << r << "," << c;
}

struct AxisAngleCase {
  Vec3 axis;
  float angle;
};

TEST(Quat, AxisAngleRoundTrip) {
  const AxisAngleCase cases[] = {
      {{0, 0, 1}, kPi / 2}, {{1, 0, 0}, 0.1f},         {{0, 3, 0}, kPi},
      {{1, 2, -2}, 2.5f},   {{-1, -1, 1}, 1.5f * kPi}, {{0.2f, 0, 0.1f}, 0.4f},
  };
  for (const AxisAngleCase& c : cases) {
    const AxisAngle back = Quat::fromAxisAngle(c.axis, c.angle).toAxisAngle();
    const Vec3 n = c.axis.normalized();
    EXPECT_NEAR(back.angle, c.angle, 1e-4f);
    EXPECT_NEAR(back.axis.x, n.x, 1e-4f);
    EXPECT_NEAR(back.axis.y, n.y, 1e-4f);
    EXPECT_NEAR(back.axis.z, n.z, 1e-4f);
  }
}

TEST(Quat, AxisAngleSpecialCases) {
  // An all-zero axis is the y axis.
  expectNear(Quat::fromAxisAngle({0, 0, 0}, 1.0f), Quat::fromAxisAngle({0, 1, 0}, 1.0f));
  // The identity, and anything within the sine threshold of it, reads back as
  // axis (0, 0, 0) and angle 0.
  for (const Quat& q : {Quat{}, Quat{0, 0, 0, -1}, Quat{0, 1e-7f, 0, 1}}) {
    const AxisAngle aa = q.toAxisAngle();
    EXPECT_EQ(aa.axis, Vec3{});
    EXPECT_EQ(aa.angle, 0.0f);
  }
  // A w pushed past 1 by rounding does not make the angle NaN.
  const AxisAngle over = Quat{0, 0, 0.001f, 1.0000001f}.toAxisAngle();
  EXPECT_FALSE(std::isnan(over.angle));
  EXPECT_FALSE(std::isnan(over.axis.z));
}

TEST(Quat, HamiltonProductMatchesMatrixProduct) {
  const Quat a = Quat::fromAxisAngle({1, 2, 3}, 0.8f);
  const Quat b = Quat::fromAxisAngle({-2, 0, 1}, 2.1f);
  // a b turns by b first; with row vectors that is M(b) M(a).
  expectNear(Matrix4::rotation(a * b), Matrix4::rotation(b) * Matrix4::rotation(a));
  // The quaternion and axis-angle forms of one rotation agree.
  expectNear(Matrix4::rotation(a), Matrix4::rotation({1, 2, 3}, 0.8f));
  // Unit quaternions: i j = k.
  EXPECT_EQ((Quat{1, 0, 0, 0} * Quat{0, 1, 0, 0}), (Quat{0, 0, 1, 0}));
}

TEST(Quat, TwoQuarterTurnsMakeAHalfTurn) {
  const Quat q = Quat::fromAxisAngle({0, 0, 1}, kPi / 2);
  const AxisAngle aa = (q * q).toAxisAngle();
  EXPECT_NEAR(aa.angle, kPi, 1e-5f);
  EXPECT_NEAR(aa.axis.z, 1.0f, 1e-5f);
}

TEST(Quat, SlerpEndsAndMidpoint) {
  const Quat a = Quat::fromAxisAngle({0, 0, 1}, 0.2f);
  const Quat b = Quat::fromAxisAngle({0, 0, 1}, 1.8f);
  EXPECT_EQ(slerp(a, b, 0.0f), a);
  EXPECT_EQ(slerp(a, b, 1.0f), b);
  expectNear(slerp(a, b, 0.5f), Quat::fromAxisAngle({0, 0, 1}, 1.0f));
  // The other sign of b is the same rotation; the shorter arc is taken.
  const Quat negB{-b.x, -b.y, -b.z, -b.w};
  expectNear(slerp(a, negB, 0.25f), slerp(a, b, 0.25f));
  expectNear(slerp(Quat{}, Quat::fromAxisAngle({1, 0, 0}, kPi / 2), 0.5f),
             Quat::fromAxisAngle({1, 0, 0}, kPi / 4));
}

TEST(Quat, SlerpOfNearlyEqualRotationsIsLinearAndUnnormalised) {
  const Quat a{0, 0, 0, 1};
  const Quat b = Quat::fromAxisAngle({0, 1, 0}, 0.01f);  // dot above 0.9999
  const Quat mid = slerp(a, b, 0.5f);
  EXPECT_EQ(mid.y, 0.5f * b.y);
  EXPECT_EQ(mid.w, 0.5f * a.w + 0.5f * b.w);
  // t outside 0..1 extrapolates.
  EXPECT_EQ(slerp(a, b, 2.0f).y, 2.0f * b.y);
}

}  // namespace
}  // namespace kwm
