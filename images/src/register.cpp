/*
 * Pairs six scene object kinds with the image classes behind them, handing the factory one
 * creation function for each kind.
 */
#include "images/register.h"

#include <memory>

#include "images/image_capture.h"
#include "images/image_plasma.h"
#include "images/image_shadow_map.h"
#include "images/image_text.h"
#include "images/image_url.h"
#include "images/video_url.h"

namespace kwm::images {
namespace {

// T must be default-constructible and convert to WorldObject by pointer. Each instantiation is a
// plain function whose address can be registered, and its caller owns the new object.
template <class T>
std::unique_ptr<scene::WorldObject> make() {
  return std::make_unique<T>();
}

}  // namespace

void registerImageClasses(scene::ObjectFactory& factory) {
  factory.registerKind(scene::ObjectKind::imageUrl, &make<ImageURL>);
  factory.registerKind(scene::ObjectKind::imagePlasma, &make<ImagePlasma>);
  factory.registerKind(scene::ObjectKind::imageCapture, &make<ImageCapture>);
  factory.registerKind(scene::ObjectKind::videoUrl, &make<VideoURL>);
  factory.registerKind(scene::ObjectKind::imageShadowMap, &make<ImageShadowMap>);
  factory.registerKind(scene::ObjectKind::imageText, &make<ImageText>);
}

}  // namespace kwm::images
