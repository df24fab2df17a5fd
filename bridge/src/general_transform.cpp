// The natives of com/talvora/kwm22/GeneralTransform. Angles are degrees for
// scripts and radians in the engine.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/general_transform.h"

using namespace kwm::bridge;
using kwm::Vec3;
using kwm::scene::CollisionResult;
using kwm::scene::GeneralTransform;

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kRadiansPerDegree = 0.017453293f;

bool anyZero(Vec3 v) { return v.x == 0.0f || v.y == 0.0f || v.z == 0.0f; }
bool allZero(Vec3 v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A scale: no component may be 0 (108).
bool scaleAccepted(JRIEnv* env, Vec3 v) {
  if (!anyZero(v)) return true;
  postMessage(env, kIllegalArgument, 108);
  return false;
}

// An axis: not all three components 0 (109).
bool axisAccepted(JRIEnv* env, Vec3 v) {
  if (!allZero(v)) return true;
  postMessage(env, kIllegalArgument, 109);
  return false;
}

template <typename Get>
jref vectorOf(JRIEnv* env, jref self, Get&& get) {
  Vec3 value;
  if (!withObjectAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { value = get(t); }))
    return nullptr;
  return newVector(env, value);
}

// A collision operation under the lock; its result as a new
// CollisionDetection once unlocked. A change of the fields asks for a redraw.
template <typename Collide>
jref collide(JRIEnv* env, jref self, Collide&& operation) {
  CollisionResult result;
  Handout hit;
  if (!withObjectAs<GeneralTransform>(env, self, [&](GeneralTransform& t) {
        const kwm::scene::TransformFields before = t.fields();
        result = operation(t);
        hit = handoutOf(result.node);
        if (!(t.fields() == before)) requestRedraw(t);
      }))
    return nullptr;
  const auto& b = glue::binding_com_talvora_kwm22_CollisionDetection;
  if (!b.clazz || b.m_new == JRI_NO_ID) return nullptr;
  JRIValue time;
  time.f = result.time;
  jref detection = env->functions->newObject(env, env->functions->getGlobalRef(env, b.clazz), b.m_new, &time);
  if (!detection) return nullptr;
  env->functions->setObjectField(env, detection, b.f_obj, handOver(env, hit));
  env->functions->setObjectField(env, detection, b.f_vec, newVector(env, result.axis));
  return detection;
}

}  // namespace

extern "C" {

// --- Position, scale, centres ---

jref native_com_talvora_kwm22_GeneralTransform_getPosition(JRIEnv* env, jref self) {
  return vectorOf(env, self, [](GeneralTransform& t) { return t.position(); });
}

void native_com_talvora_kwm22_GeneralTransform_setPosition(JRIEnv* env, jref self, jref v) {
  Vec3 value;
  if (!vectorArgument(env, v, value)) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setPosition(value); });
}

void native_com_talvora_kwm22_GeneralTransform_setPositionXYZ(JRIEnv* env, jref self, float x, float y,
                                                              float z) {
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setPosition({x, y, z}); });
}

jref native_com_talvora_kwm22_GeneralTransform_getScale(JRIEnv* env, jref self) {
  return vectorOf(env, self, [](GeneralTransform& t) { return t.scale(); });
}

void native_com_talvora_kwm22_GeneralTransform_setScale(JRIEnv* env, jref self, jref v) {
  Vec3 value;
  if (!vectorArgument(env, v, value) || !scaleAccepted(env, value)) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setScale(value); });
}

void native_com_talvora_kwm22_GeneralTransform_setScaleXYZ(JRIEnv* env, jref self, float x, float y,
                                                           float z) {
  if (!scaleAccepted(env, {x, y, z})) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setScale({x, y, z}); });
}

jref native_com_talvora_kwm22_GeneralTransform_getOrientationCenter(JRIEnv* env, jref self) {
  return vectorOf(env, self, [](GeneralTransform& t) { return t.orientationCenter(); });
}

void native_com_talvora_kwm22_GeneralTransform_setOrientationCenter(JRIEnv* env, jref self, jref v) {
  Vec3 value;
  if (!vectorArgument(env, v, value)) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setOrientationCenter(value); });
}

void native_com_talvora_kwm22_GeneralTransform_setOrientationCenterXYZ(JRIEnv* env, jref self, float x,
                                                                       float y, float z) {
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setOrientationCenter({x, y, z}); });
}

jref native_com_talvora_kwm22_GeneralTransform_getPivotCenter(JRIEnv* env, jref self) {
  return vectorOf(env, self, [](GeneralTransform& t) { return t.pivotCenter(); });
}

void native_com_talvora_kwm22_GeneralTransform_setPivotCenter(JRIEnv* env, jref self, jref v) {
  Vec3 value;
  if (!vectorArgument(env, v, value)) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setPivotCenter(value); });
}

void native_com_talvora_kwm22_GeneralTransform_setPivotCenterXYZ(JRIEnv* env, jref self, float x, float y,
                                                                 float z) {
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setPivotCenter({x, y, z}); });
}

// --- Orientation and pivot rotations ---

jref native_com_talvora_kwm22_GeneralTransform_getOrientationAxis(JRIEnv* env, jref self) {
  return vectorOf(env, self, [](GeneralTransform& t) { return t.orientationAxis(); });
}

void native_com_talvora_kwm22_GeneralTransform_setOrientationAxis(JRIEnv* env, jref self, jref v) {
  Vec3 value;
  if (!vectorArgument(env, v, value) || !axisAccepted(env, value)) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setOrientationAxis(value); });
}

void native_com_talvora_kwm22_GeneralTransform_setOrientationAxisXYZ(JRIEnv* env, jref self, float x, float y,
                                                                     float z) {
  if (!axisAccepted(env, {x, y, z})) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setOrientationAxis({x, y, z}); });
}

float native_com_talvora_kwm22_GeneralTransform_getOrientationAngle(JRIEnv* env, jref self) {
  return readAs<GeneralTransform, float>(
      env, self, [](GeneralTransform& t) { return t.orientationAngle() * kDegreesPerRadian; });
}

void native_com_talvora_kwm22_GeneralTransform_setOrientationAngle(JRIEnv* env, jref self, float degrees) {
  changeAs<GeneralTransform>(
      env, self, [&](GeneralTransform& t) { t.setOrientationAngle(degrees * kRadiansPerDegree); });
}

jref native_com_talvora_kwm22_GeneralTransform_getPivotAxis(JRIEnv* env, jref self) {
  return vectorOf(env, self, [](GeneralTransform& t) { return t.pivotAxis(); });
}

void native_com_talvora_kwm22_GeneralTransform_setPivotAxis(JRIEnv* env, jref self, jref v) {
  Vec3 value;
  if (!vectorArgument(env, v, value) || !axisAccepted(env, value)) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setPivotAxis(value); });
}

void native_com_talvora_kwm22_GeneralTransform_setPivotAxisXYZ(JRIEnv* env, jref self, float x, float y,
                                                               float z) {
  if (!axisAccepted(env, {x, y, z})) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.setPivotAxis({x, y, z}); });
}

float native_com_talvora_kwm22_GeneralTransform_getPivotAngle(JRIEnv* env, jref self) {
  return readAs<GeneralTransform, float>(
      env, self, [](GeneralTransform& t) { return t.pivotAngle() * kDegreesPerRadian; });
}

void native_com_talvora_kwm22_GeneralTransform_setPivotAngle(JRIEnv* env, jref self, float degrees) {
  changeAs<GeneralTransform>(env, self,
                             [&](GeneralTransform& t) { t.setPivotAngle(degrees * kRadiansPerDegree); });
}

void native_com_talvora_kwm22_GeneralTransform_rotateOrientationBy(JRIEnv* env, jref self, float x, float y,
                                                                   float z, float degrees) {
  if (!axisAccepted(env, {x, y, z})) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) {
    t.rotateOrientationBy({x, y, z}, degrees);
  });
}

void native_com_talvora_kwm22_GeneralTransform_rotatePivotBy(JRIEnv* env, jref self, float x, float y,
                                                             float z, float degrees) {
  if (!axisAccepted(env, {x, y, z})) return;
  changeAs<GeneralTransform>(env, self, [&](GeneralTransform& t) { t.rotatePivotBy({x, y, z}, degrees); });
}

// --- Between two transforms ---

void native_com_talvora_kwm22_GeneralTransform_LERPTransform(JRIEnv* env, jref self, jref a, jref b,
                                                             float t) {
  // Both ends are needed: a null one is refused (111). One that is gone, of
  // another world or no general transform leaves this one as it is.
  if (!a || !b) {
    postMessage(env, kIllegalArgument, 111);
    return;
  }
  const uint32_t from = handleOf(env, a), to = handleOf(env, b);
  withObjectAs<GeneralTransform>(env, self, [&](GeneralTransform& node) {
    const kwm::scene::World* world = node.world();
    auto* start = objectInWorldAs<GeneralTransform>(from, *world);
    auto* end = objectInWorldAs<GeneralTransform>(to, *world);
    if (!start || !end) return;
    node.interpolate(*start, *end, t);
    requestRedraw(node);
  });
}

// --- Moves that stop at collisions ---

jref native_com_talvora_kwm22_GeneralTransform_setCollisionMoveBy(JRIEnv* env, jref self, jref v) {
  Vec3 by;
  if (!vectorArgument(env, v, by)) return nullptr;
  return collide(env, self, [&](GeneralTransform& t) { return t.collisionMoveBy(by); });
}

jref native_com_talvora_kwm22_GeneralTransform_setCollisionScaleBy(JRIEnv* env, jref self, jref v) {
  Vec3 by;
  if (!vectorArgument(env, v, by) || !scaleAccepted(env, by)) return nullptr;
  return collide(env, self, [&](GeneralTransform& t) { return t.collisionScaleBy(by); });
}

jref native_com_talvora_kwm22_GeneralTransform_rotateCollisionOrientationBy(JRIEnv* env, jref self, jref axis,
                                                                            float degrees) {
  Vec3 about;
  if (!vectorArgument(env, axis, about) || !axisAccepted(env, about)) return nullptr;
  return collide(env, self,
                 [&](GeneralTransform& t) { return t.collisionRotateOrientationBy(about, degrees); });
}

jref native_com_talvora_kwm22_GeneralTransform_rotateCollisionPivotBy(JRIEnv* env, jref self, jref axis,
                                                                      float degrees) {
  Vec3 about;
  if (!vectorArgument(env, axis, about) || !axisAccepted(env, about)) return nullptr;
  return collide(env, self, [&](GeneralTransform& t) { return t.collisionRotatePivotBy(about, degrees); });
}

}  // extern "C"
