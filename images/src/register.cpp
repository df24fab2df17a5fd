/*
 * Gives the object factory a function for the imageUrl kind that returns a new default-constructed
 * ImageURL as a WorldObject.
 */
#include "images/register.h"

#include <memory>

#include "images/image_url.h"

namespace kwm::images {
namespace {

template <class T>
std::unique_ptr<scene::WorldObject> make() {
  return std::make_unique<T>();
}

}  // namespace

void registerImageClasses(scene::ObjectFactory& factory) {
  factory.registerKind(scene::ObjectKind::imageUrl, &make<ImageURL>);
}

}  // namespace kwm::images
