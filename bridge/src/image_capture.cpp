// The natives of com/talvora/kwm22/ImageCapture: a picture of the world
// through a camera, drawn only when a script asks with update(). Its size,
// clip rectangle and camera are taken as given; the capture keeps the clip
// rectangle inside the picture and refuses a size it cannot hold.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"
#include "images/image_capture.h"
#include "scene/camera.h"
#include "scene/object_kind.h"

using namespace kwm::bridge;
using kwm::images::ImageCapture;

namespace {

template <typename Read>
int32_t readInt(JRIEnv* env, jref self, Read&& read) {
  return readAs<ImageCapture, int32_t>(env, self, read);
}

}  // namespace

extern "C" {

// The camera set, or null when the capture looks through the world's current
// camera.
jref native_com_talvora_kwm22_ImageCapture_getCamera(JRIEnv* env, jref self) {
  Handout camera;
  withObjectAs<ImageCapture>(env, self, [&](ImageCapture& capture) { camera = handoutOf(capture.camera()); });
  return handOver(env, camera);
}

// Null: the world's current camera at each update. A wrapper that names no
// camera of the capture's world (gone, of another world, or not a camera)
// leaves the camera as it was.
void native_com_talvora_kwm22_ImageCapture_setCamera(JRIEnv* env, jref self, jref camera) {
  const uint32_t handle = handleOf(env, camera);
  withObjectAs<ImageCapture>(env, self, [&](ImageCapture& capture) {
    if (!camera) {
      capture.setCamera(nullptr);
      return;
    }
    kwm::scene::World* world = capture.world();
    auto* own = world ? objectInWorldAs<kwm::scene::Camera>(handle, *world) : nullptr;
    if (own) capture.setCamera(own);
  });
}

int32_t native_com_talvora_kwm22_ImageCapture_getClipRectLeft(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImageCapture& capture) { return capture.clipRect().left; });
}

int32_t native_com_talvora_kwm22_ImageCapture_getClipRectTop(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImageCapture& capture) { return capture.clipRect().top; });
}

int32_t native_com_talvora_kwm22_ImageCapture_getClipRectWidth(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImageCapture& capture) { return capture.clipRect().width; });
}

int32_t native_com_talvora_kwm22_ImageCapture_getClipRectHeight(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImageCapture& capture) { return capture.clipRect().height; });
}

void native_com_talvora_kwm22_ImageCapture_setClipRect(JRIEnv* env, jref self, int32_t left, int32_t top,
                                                       int32_t width, int32_t height) {
  withObjectAs<ImageCapture>(env, self,
                             [&](ImageCapture& capture) { capture.setClipRect(left, top, width, height); });
}

int32_t native_com_talvora_kwm22_ImageCapture_getWidth(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImageCapture& capture) { return capture.width(); });
}

int32_t native_com_talvora_kwm22_ImageCapture_getHeight(JRIEnv* env, jref self) {
  return readInt(env, self, [](ImageCapture& capture) { return capture.height(); });
}

// The new size shows from the next update on.
void native_com_talvora_kwm22_ImageCapture_setSize(JRIEnv* env, jref self, int32_t width, int32_t height) {
  withObjectAs<ImageCapture>(env, self, [&](ImageCapture& capture) { capture.setSize(width, height); });
}

int32_t native_com_talvora_kwm22_ImageCapture_getType(JRIEnv*, jref) {
  return static_cast<int32_t>(kwm::scene::NodeType::imageCapture);
}

NPBool native_com_talvora_kwm22_ImageCapture_isAvailable(JRIEnv* env, jref self) {
  return readAs<ImageCapture, NPBool>(env, self,
                                      [](ImageCapture& capture) { return capture.isAvailable() ? 1 : 0; });
}

// Draws the world into the picture now, on the UI thread under the world
// lock; the next frame shows it.
void native_com_talvora_kwm22_ImageCapture_update(JRIEnv* env, jref self) {
  changeAs<ImageCapture>(env, self, [](ImageCapture& capture) { capture.update(); });
}

}  // extern "C"
