// Image: the base of the world's pictures (URL, plasma, capture, video, shadow
// map and text images).
//
// Only what the scene model needs of an image lives here: its kind and name
// (from WorldObject) and the change notice that reaches the materials using it.
// The pixel store, downloads and the generators are the image kinds' own.
#pragma once

#include "scene/world_object.h"

namespace kwm::scene {

// The kinds a material may use as a map: URL, plasma, shadow-map, video and
// capture images. A text image is drawn by labels only.
constexpr bool isMapImageKind(ObjectKind kind) {
  return kind == ObjectKind::imageUrl || kind == ObjectKind::imagePlasma || kind == ObjectKind::imageShadowMap ||
         kind == ObjectKind::videoUrl || kind == ObjectKind::imageCapture;
}

class Image : public WorldObject {
 public:
  // Every image kind calls this after its pixels changed, under the world lock.
  // Each material of the world, from the last to the first, that uses the
  // image as a colour, reflection or opacity map marks its texture stale, and
  // as a bump map its bump texture. The link runs through the world's material
  // list rather than a list of users kept by the image, so neither side has a
  // pointer to keep valid when the other is released.
  void pixelsChanged() const;

  // The shadow plane (a tag-62 node) whose material shows this image as its
  // colour map; geometry/ links it when the plane is read or copied. Only a
  // shadow map keeps it, so the other kinds ignore it. Not owned.
  virtual void setShadowPlane(SceneNode* plane) { static_cast<void>(plane); }
  virtual SceneNode* shadowPlane() const { return nullptr; }

 protected:
  Image() = default;
};

}  // namespace kwm::scene
