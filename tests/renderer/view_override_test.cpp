// The camera frame of a view set from outside the world: an eye looking at a
// target, and an orbit about the pivot relative to the world camera's view.
#include "renderer/view_override.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kwm::renderer {
namespace {

constexpr float kPi = 3.14159265f;

void expectNear(Vec3 actual, Vec3 expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The world camera at (0, 0, 5) looking along -z, the scene about the origin.
const Matrix4 kCamera = Matrix4::translation({0, 0, 5});

TEST(ViewOverride, OrbitsAboutThePivot) {
  struct Case {
    const char* name;
    ViewOverride view;
    Vec3 eye;
    Vec3 forward;  // the frame's -z
    float distance;
  };
  ViewOverride none;
  ViewOverride eye;
  eye.eye = Vec3{0, 0, 10};
  eye.target = {0, 0, 2};
  ViewOverride side;
  side.eye = Vec3{3, 0, 0};
  ViewOverride yaw;
  yaw.yaw = kPi / 2;
  ViewOverride pitch;
  pitch.pitch = kPi / 2 - 1e-3f;
  ViewOverride dolly;
  dolly.dolly = 2;
  ViewOverride pan;
  pan.panX = 0.5f;
  pan.panY = -0.2f;
  const Case cases[] = {
      {"nothing changes the camera's view", none, {0, 0, 5}, {0, 0, -1}, 5},
      {"an eye looks at its target", eye, {0, 0, 10}, {0, 0, -1}, 8},
      {"an eye on the x axis looks at the origin", side, {3, 0, 0}, {-1, 0, 0}, 3},
      {"yaw carries the eye to the right", yaw, {5, 0, 0}, {-1, 0, 0}, 5},
      {"pitch raises the eye", pitch, {0, 5 * std::cos(1e-3f), 5 * std::sin(1e-3f)}, {0, -1, -1e-3f}, 5},
      {"dolly moves away along the line of sight", dolly, {0, 0, 10}, {0, 0, -1}, 10},
      {"pan moves eye and pivot together", pan, {2.5f, -1, 5}, {0, 0, -1}, 5},
  };
  for (const Case& c : cases) {
    const OverrideFrame frame = overrideFrame(c.view, kCamera, {0, 0, 0});
    expectNear(frame.cameraToWorld.row(3), c.eye, c.name);
    expectNear(-frame.cameraToWorld.row(2), c.forward, c.name);
    EXPECT_NEAR(frame.distance, c.distance, 1e-4f) << c.name;
    // The two matrices are each other's inverse.
    const Matrix4 product = frame.cameraToWorld * frame.worldToCamera;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_NEAR(product(i, j), i == j ? 1.0f : 0.0f, 1e-4f) << c.name;
    // The axes stay square and of unit length.
    EXPECT_NEAR(frame.cameraToWorld.row(0).length(), 1.0f, 1e-4f) << c.name;
    EXPECT_NEAR(dot(frame.cameraToWorld.row(0), frame.cameraToWorld.row(1)), 0.0f, 1e-4f) << c.name;
  }
}

TEST(ViewOverride, DegenerateInputKeepsAFrame) {
  ViewOverride onTarget;  // the eye on its target, looking straight along up
  onTarget.eye = Vec3{1, 1, 1};
  onTarget.target = {1, 1, 1};
  ViewOverride down;
  down.eye = Vec3{0, 5, 0};
  ViewOverride badDolly;
  badDolly.dolly = -3;
  for (const ViewOverride& view : {onTarget, down, badDolly}) {
    const OverrideFrame frame = overrideFrame(view, kCamera, {0, 0, 0});
    for (int i = 0; i < 4; ++i) {
      const Vec3 row = frame.cameraToWorld.row(i);
      EXPECT_TRUE(std::isfinite(row.x) && std::isfinite(row.y) && std::isfinite(row.z));
    }
    EXPECT_NEAR(frame.cameraToWorld.row(0).length(), 1.0f, 1e-4f);
    EXPECT_GT(frame.distance, 0.0f);
  }
  // Looking straight down takes the camera's x as the view's right.
  down.eye = Vec3{0, 5, 0};
  expectNear(overrideFrame(down, kCamera, {}).cameraToWorld.row(0), {1, 0, 0}, "right");
  // A pivot behind the camera is not swung round to: the distance stays positive.
  EXPECT_GT(overrideFrame({}, kCamera, {0, 0, 9}).distance, 0.0f);
}

}  // namespace
}  // namespace kwm::renderer
