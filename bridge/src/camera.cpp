// The natives of com/talvora/kwm22/Camera.
#include "scene/camera.h"
#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/world.h"

using namespace kwm::bridge;
using kwm::scene::Camera;

namespace {

// Zoom and the two plane distances: above 0 (102; NaN is no such value).
bool positive(JRIEnv* env, float value) {
  if (value > 0.0f) return true;
  postMessage(env, kIllegalArgument, 102);
  return false;
}

template <typename Read>
float readCamera(JRIEnv* env, jref self, Read&& read) {
  return readAs<Camera, float>(env, self, std::forward<Read>(read));
}

}  // namespace

extern "C" {

float native_com_talvora_kwm22_Camera_getZoom(JRIEnv* env, jref self) {
  return readCamera(env, self, [](Camera& c) { return c.zoom(); });
}

void native_com_talvora_kwm22_Camera_setZoom(JRIEnv* env, jref self, float zoom) {
  if (!positive(env, zoom)) return;
  changeAs<Camera>(env, self, [&](Camera& c) { c.setZoom(zoom); });
}

float native_com_talvora_kwm22_Camera_getFront(JRIEnv* env, jref self) {
  return readCamera(env, self, [](Camera& c) { return c.front(); });
}

// The back plane stays where it was.
void native_com_talvora_kwm22_Camera_setFront(JRIEnv* env, jref self, float front) {
  if (!positive(env, front)) return;
  changeAs<Camera>(env, self, [&](Camera& c) { c.setFront(front); });
}

float native_com_talvora_kwm22_Camera_getBack(JRIEnv* env, jref self) {
  return readCamera(env, self, [](Camera& c) { return c.back(); });
}

void native_com_talvora_kwm22_Camera_setBack(JRIEnv* env, jref self, float back) {
  if (!positive(env, back)) return;
  changeAs<Camera>(env, self, [&](Camera& c) { c.setBack(back); });
}

float native_com_talvora_kwm22_Camera_getEnvEffectNear(JRIEnv* env, jref self) {
  return readCamera(env, self, [](Camera& c) { return c.envEffectNear(); });
}

// The far end stays where it was.
void native_com_talvora_kwm22_Camera_setEnvEffectNear(JRIEnv* env, jref self, float nearEnd) {
  changeAs<Camera>(env, self, [&](Camera& c) { c.setEnvEffectNear(nearEnd); });
}

float native_com_talvora_kwm22_Camera_getEnvEffectFar(JRIEnv* env, jref self) {
  return readCamera(env, self, [](Camera& c) { return c.envEffectFar(); });
}

void native_com_talvora_kwm22_Camera_setEnvEffectFar(JRIEnv* env, jref self, float farEnd) {
  changeAs<Camera>(env, self, [&](Camera& c) { c.setEnvEffectFar(farEnd); });
}

float native_com_talvora_kwm22_Camera_getXShear(JRIEnv* env, jref self) {
  return readCamera(env, self, [](Camera& c) { return c.xShear(); });
}

void native_com_talvora_kwm22_Camera_setXShear(JRIEnv* env, jref self, float shear) {
  changeAs<Camera>(env, self, [&](Camera& c) { c.setXShear(shear); });
}

float native_com_talvora_kwm22_Camera_getYShear(JRIEnv* env, jref self) {
  return readCamera(env, self, [](Camera& c) { return c.yShear(); });
}

void native_com_talvora_kwm22_Camera_setYShear(JRIEnv* env, jref self, float shear) {
  changeAs<Camera>(env, self, [&](Camera& c) { c.setYShear(shear); });
}

void native_com_talvora_kwm22_Camera_setXYShear(JRIEnv* env, jref self, float x, float y) {
  changeAs<Camera>(env, self, [&](Camera& c) {
    c.setXShear(x);
    c.setYShear(y);
  });
}

NPBool native_com_talvora_kwm22_Camera_getNormalizeAspect(JRIEnv* env, jref self) {
  return readAs<Camera, NPBool>(env, self, [](Camera& c) -> NPBool { return c.normalizeAspect(); });
}

void native_com_talvora_kwm22_Camera_setNormalizeAspect(JRIEnv* env, jref self, NPBool normalize) {
  changeAs<Camera>(env, self, [&](Camera& c) { c.setNormalizeAspect(normalize != 0); });
}

// World point v as seen through this camera in the view that shows the world:
// (pixel x, pixel y, 1 / depth), or (0, 0, 0) behind the camera. A null vector
// is refused (111).
jref native_com_talvora_kwm22_Camera_projectWorldPoint(JRIEnv* env, jref self, jref v) {
  kwm::Vec3 point;
  if (!vectorArgument(env, v, point)) return nullptr;
  kwm::Vec3 projected;
  if (!withObjectAs<Camera>(env, self, [&](Camera& c) {
        const kwm::scene::World* world = c.world();
        projected = c.projectWorldPoint(point, world->viewWidth(), world->viewHeight());
      }))
    return nullptr;
  return newVector(env, projected);
}

}  // extern "C"
