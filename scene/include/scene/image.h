// Image: the base of the world's pictures (URL, plasma, capture, video, shadow
// map and text images).
//
// What every kind shares lives here: the pixel store that the renderers read
// through a material's map, the availability and changed flags, and the
// change notice that reaches the materials using the image. Downloads and the
// generators are the image kinds' own (images/).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scene/world_object.h"

namespace kwm::scene {

// The kinds a material may use as a map: URL, plasma, shadow-map, video and
// capture images. A text image is drawn by labels only.
constexpr bool isMapImageKind(ObjectKind kind) {
  return kind == ObjectKind::imageUrl || kind == ObjectKind::imagePlasma ||
         kind == ObjectKind::imageShadowMap || kind == ObjectKind::videoUrl ||
         kind == ObjectKind::imageCapture;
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

  // Brings the pixel store up to date before its pixels are read, under the
  // world lock: the generated kinds that make their picture lazily (a plasma)
  // make it here when something changed since. Cheap when nothing did.
  virtual void preparePixels() {}

  // Ends whatever the image plays (a video and its sound), at once; the host
  // calls it on every image of a world it replaces or shuts down. The kinds
  // that play nothing ignore it.
  virtual void stop() {}

  // --- The pixel store (read and written under the world lock) ---

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // width x height pixels of 4 bytes in the order blue, green, red, alpha,
  // the picture's bottom row first.
  std::span<const uint8_t> pixels() const { return pixels_; }
  // For the generators that write into the store in place; they call
  // refreshOpaque() when done.
  std::span<uint8_t> mutablePixels() { return pixels_; }
  // Every alpha byte is 255; a store without pixels is opaque.
  bool opaque() const { return opaque_; }
  // The source's bits per pixel as decoded (a PNG's channels times its bit
  // depth, a JPEG's 8 or 24); 32 for the generated kinds; 0 without pixels.
  int32_t sourceFormat() const { return sourceFormat_; }

  // Takes over a picture: `bgra` must hold width x height x 4 bytes (false,
  // and nothing changes, otherwise, or for a negative size). The opaque flag
  // is computed from it. Neither the flags below nor the materials are told.
  bool setPixels(int32_t width, int32_t height, std::vector<uint8_t> bgra, int32_t sourceFormat);
  // An empty store (0 x 0, opaque, source format 0).
  void clearPixels();
  void refreshOpaque() { opaque_ = computeOpaque(pixels_); }
  static bool computeOpaque(std::span<const uint8_t> bgra);

  // The pixels are valid and may be drawn.
  bool isAvailable() const { return available_; }
  void setAvailable(bool available) { available_ = available; }
  // Set when the pixels changed since the texture cache last took them.
  bool changed() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }

 protected:
  Image() = default;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<uint8_t> pixels_;
  bool opaque_ = true;
  int32_t sourceFormat_ = 0;
  bool available_ = false;
  bool changed_ = false;
};

}  // namespace kwm::scene
