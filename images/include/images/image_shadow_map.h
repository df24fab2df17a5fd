// ImageShadowMap (tag 63): the soft shadow that the world's shadow-casting
// lights throw onto a shadow plane (a tag-62 node whose material shows this
// image as its colour map).
//
// The map is drawn by rendering the world from each light: a temporary
// camera placed at the light, looking down at the plane's unit square, sees
// the casters between the light and the plane; the alpha of what it draws is
// their coverage. The coverages of the lights are combined, blurred, and
// become black pixels whose alpha is the shadow. For the pass the scene is
// changed in a few known ways (a camera is added and made current, shadow
// planes and labels are hidden, reflection and bump strengths are zeroed) and
// every change is undone before refresh() returns, so nothing outside the
// map's own pixels differs afterwards.
//
// Unlike a picture, whose store holds its bottom row first, the map's store
// holds the light's view of the plane's +y edge first: the row the plane's
// texture coordinates show there.
//
// A map renders only when asked: when its pending flag is set (on reading,
// by update(), by a change of plane) or when it updates automatically. The
// host asks every map of the world after each world update and on a resize
// (refreshShadowMaps). A map with automatic updates off and nothing pending
// costs a flag test.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "images/offscreen_renderer.h"
#include "scene/image.h"
#include "scene/world_object.h"

namespace kwm::images {

class ImageShadowMap final : public scene::Image {
 public:
  ImageShadowMap() = default;
  ~ImageShadowMap() override;

  scene::ObjectKind kind() const override { return scene::ObjectKind::imageShadowMap; }

  // int32 width, int32 height, int32 blur, bool auto update. Reading sets
  // the pending flag; a negative width, height or blur keeps the field as it
  // was (0, or the value before).
  void visitFields(scene::PayloadFields& v) override;

  int32_t mapWidth() const { return width_; }
  int32_t mapHeight() const { return height_; }
  // False, nothing changed, for a negative value. A changed size drops the
  // offscreen renderer (it is made again at the next render).
  bool setMapWidth(int32_t width);
  bool setMapHeight(int32_t height);
  int32_t blur() const { return blur_; }
  // False, nothing changed, for a negative blur.
  bool setBlur(int32_t blur);
  bool autoUpdate() const { return autoUpdate_; }
  void setAutoUpdate(bool on) { autoUpdate_ = on; }
  bool updatePending() const { return pending_; }
  // Asks for one render at the next refresh.
  void update() { pending_ = true; }

  // The plane; null when none was set or it is gone.
  scene::SceneNode* shadowPlane() const override { return plane_.get(); }
  // Links the plane (called when a plane naming this map is read or copied);
  // a node that is not a shadow plane is ignored, as is null.
  void setShadowPlane(scene::SceneNode* plane) override;
  enum class PlaneChange : uint8_t { done, none, notAPlane };
  // The scripting form: `none` for null, `notAPlane` for a node of another
  // kind (nothing changes either way); done sets the pending flag.
  PlaneChange assignShadowPlane(scene::SceneNode* plane);

  // Renders when pending or automatic (see above), under the world lock of
  // the map's world. True when the map rendered.
  bool refresh();

  // The offscreen renderer, made on first render (tests and benchmarks).
  const OffscreenRenderer* offscreenRenderer() const { return renderer_.get(); }

 protected:
  // Width, height, blur and auto update; the copy is pending. The plane is
  // linked by the plane's own copy.
  void copyFieldsTo(scene::WorldObject& copy) const override;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t blur_ = 0;
  bool autoUpdate_ = false;
  bool pending_ = false;
  scene::ObjectRef<scene::SceneNode> plane_;
  std::unique_ptr<OffscreenRenderer> renderer_;
  // Kept between renders so that a refresh allocates nothing once sized.
  std::vector<uint8_t> coverage_;
  std::vector<uint8_t> accumulator_;
  std::vector<int32_t> scratch_;
};

// Asks every shadow map of the world, in image-list order, to refresh. The
// caller holds the world lock.
void refreshShadowMaps(scene::World& world);

// --- The arithmetic of a shadow map, on its own for tests ---

// A light's shadow density: brightness x 128, limited to 0..255.
int32_t shadowDensity(float brightness);
// Combines the coverage `alpha` (one byte per pixel) of a light of density d
// into the accumulator: the first light sets a x d / 256, each further one
// gives 255 - (255 - a x d / 256) x (255 - acc) / 256, all in integers.
void accumulateShadow(std::span<uint8_t> acc, std::span<const uint8_t> alpha, int32_t density, bool first);
// The weight of the blur of radius r at distance d (0 the centre): the centre
// n = (r + 3) / 2, beyond it min(n, r - d + 1); 0 past r.
int32_t blurWeight(int32_t radius, int32_t distance);
// The sum of the weights over -r..r.
int32_t blurTotal(int32_t radius);
// The separable blur of a width x height byte picture (rows in order): down
// the columns, then along the rows, each pass scattering every value's
// weighted shares (value x weight / total, in integers) into a cleared buffer,
// shares beyond an edge mirrored back into the picture. `scratch` is resized
// as needed. Radius 0 leaves the picture as it is.
void blurShadow(std::span<uint8_t> picture, int32_t width, int32_t height, int32_t radius,
                std::vector<int32_t>& scratch);

}  // namespace kwm::images
