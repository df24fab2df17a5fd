/*
 * Renders a world through a chosen camera into the pixels of an image, and finds or creates such
 * images by name. The image size governs the rest: setSize replaces the pixels and refits the clip
 * rectangle and the renderer, and update then draws inside that clip. A new image from
 * getImageCapture gets its size and the world's current camera before the world's image list takes
 * ownership of it.
 */
#include "images/image_capture.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "scene/camera.h"
#include "scene/world.h"

namespace kwm::images {
namespace {

// The edges are summed in 64 bits, so left + width cannot overflow. A left of -10 with width 50 on
// an image 30 wide covers -10 to 40 and is cut to 0 to 30.
ClipRect intersect(const ClipRect& r, int32_t width, int32_t height) {
  const int64_t left = std::max<int64_t>(r.left, 0);
  const int64_t top = std::max<int64_t>(r.top, 0);
  const int64_t right = std::min<int64_t>(int64_t{r.left} + r.width, width);
  const int64_t bottom = std::min<int64_t>(int64_t{r.top} + r.height, height);
  if (right <= left || bottom <= top) return {};
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
          static_cast<int32_t>(bottom - top)};
}

}  // namespace

ImageCapture::~ImageCapture() = default;

bool ImageCapture::setSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0) return false;
  if (int64_t{width} * int64_t{height} * 4 > int64_t{std::numeric_limits<int32_t>::max()}) return false;
  std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  setPixels(width, height, std::move(pixels), 32);
  // A clip that was set is only ever cut down, so shrinking and then enlarging the image does not
  // bring the lost part back. Without one, the clip follows the full image.
  clip_ = clipSet_ ? intersect(clip_, width, height) : ClipRect{0, 0, width, height};
  if (renderer_) renderer_->setSize(width, height);
  return true;
}

void ImageCapture::setClipRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  clip_ = intersect({left, top, width, height}, this->width(), this->height());
  clipSet_ = true;
}

bool ImageCapture::update() {
  scene::World* w = world();
  if (!w) return false;
  scene::SceneNode* previous = w->currentCameraNode();
  if (scene::Camera* own = camera_.get()) w->setCurrentCamera(own);
  // A renderer serves one world, so moving the image to another world needs a new one.
  if (!renderer_ || renderer_->world() != w) renderer_ = makeOffscreenRenderer(*w, OffscreenUse::capture);
  bool drawn = true;
  // An image without area counts as drawn and needs no renderer.
  if (width() != 0 && height() != 0) {
    drawn = false;
    if (renderer_) {
      if (renderer_->width() != width() || renderer_->height() != height())
        renderer_->setSize(width(), height());
      drawn = renderer_->renderInto(*this, clip_.left, clip_.top, clip_.width, clip_.height);
    }
  }
  refreshOpaque();
  if (drawn) setAvailable(true);
  setChanged(true);
  pixelsChanged();
  w->setCurrentCamera(previous);
  return drawn;
}

void ImageCapture::copyFieldsTo(scene::WorldObject& copy) const {
  Image::copyFieldsTo(copy);
  auto& c = static_cast<ImageCapture&>(copy);
  // Comes before the clip is copied, because setSize recomputes clip_.
  c.setSize(width(), height());
  c.clip_ = clip_;
  c.clipSet_ = clipSet_;
  c.camera_ = camera_;
}

CaptureResult getImageCapture(scene::World& world, const WideString& name, int32_t width, int32_t height) {
  if (name.empty()) return {nullptr, CaptureLookup::emptyName};
  if (scene::WorldObject* existing = world.findImage(name)) {
    if (existing->kind() != scene::ObjectKind::imageCapture) return {nullptr, CaptureLookup::otherKind};
    return {static_cast<ImageCapture*>(existing), CaptureLookup::found};
  }
  std::unique_ptr<scene::WorldObject> made = world.createObject(scene::ObjectKind::imageCapture, name);
  // A null result and an object of another type both end up as failed, and made frees whatever was
  // created.
  auto* capture = dynamic_cast<ImageCapture*>(made.get());
  if (!capture) return {nullptr, CaptureLookup::failed};
  capture->setSize(width, height);
  capture->setCamera(world.currentCamera());
  // Moving the owner leaves the object where it is, so capture stays valid for the return.
  world.images().push_back(std::move(made));
  return {capture, CaptureLookup::made};
}

}  // namespace kwm::images
