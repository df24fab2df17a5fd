// ImageCapture (tag 9): a picture of the world through a chosen camera, for
// use as a texture (a mirror, a screen, a picture in the picture).
//
// A capture renders only when update() is called; it never refreshes by
// itself. Its record has no payload: captures are made at run time by
// getImageCapture (World.getImageCapture) and keep their size, clip rectangle
// and camera only while the world runs.
#pragma once

#include <cstdint>
#include <memory>

#include "images/offscreen_renderer.h"
#include "scene/camera.h"
#include "scene/image.h"
#include "scene/world_object.h"

namespace kwm::images {

// A rectangle of the picture, its top row 0.
struct ClipRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const ClipRect&, const ClipRect&) = default;
};

class ImageCapture final : public scene::Image {
 public:
  ImageCapture() = default;
  ~ImageCapture() override;

  scene::ObjectKind kind() const override { return scene::ObjectKind::imageCapture; }

  // Resizes the store to w x h (transparent black until the next update), the
  // clip rectangle to the whole picture (or, when one was set, to its part
  // inside the new picture), and the renderer when there is one. False,
  // nothing changed, for a negative size or one whose store would not fit a
  // frame buffer (its bytes in a signed 32-bit count).
  bool setSize(int32_t width, int32_t height);
  // The rectangle's part inside the picture (empty when they do not meet).
  void setClipRect(int32_t left, int32_t top, int32_t width, int32_t height);
  const ClipRect& clipRect() const { return clip_; }

  // The camera the capture looks through; null: the world's current camera
  // at the time of the update (also when the camera set has gone).
  scene::Camera* camera() const { return camera_.get(); }
  void setCamera(scene::Camera* camera) { camera_ = scene::ObjectRef<scene::Camera>(camera); }

  // Under the world lock: renders the world through the camera into the
  // store within the clip rectangle, then tells the materials. The world's
  // current camera is the capture's for the duration and is put back after.
  // A capture of no size renders nothing but still tells the materials.
  // False when the renderer could not draw (no camera, no roots, no maker
  // installed); the pixels are then as they were.
  bool update();

  // The offscreen renderer, made by the first update (tests and benchmarks).
  const OffscreenRenderer* offscreenRenderer() const { return renderer_.get(); }

 protected:
  // Size, clip rectangle and camera; not the pixels or the renderer.
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  ClipRect clip_;
  bool clipSet_ = false;
  scene::ObjectRef<scene::Camera> camera_;
  std::unique_ptr<OffscreenRenderer> renderer_;
};

// How getImageCapture answered. The scripting layer reports the two refusals
// with messages 101 (an empty name) and 121 (the name is another kind's).
// `failed`: the world could not make a capture (no class registered).
enum class CaptureLookup : uint8_t { made, found, emptyName, otherKind, failed };

struct CaptureResult {
  ImageCapture* capture = nullptr;  // null for the refusals
  CaptureLookup how = CaptureLookup::emptyName;
};

// World.getImageCapture, under the world lock. An image of that name that is
// a capture is returned as it is (the size given is not applied); one of
// another kind refuses. Otherwise a new capture of the name, sized w x h,
// looking through the world's current camera, is appended to the image list.
// A size setSize refuses makes a capture of no size.
CaptureResult getImageCapture(scene::World& world, const WideString& name, int32_t width, int32_t height);

}  // namespace kwm::images
