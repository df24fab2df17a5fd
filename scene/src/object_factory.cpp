/*
 * Maps object kinds to constructor functions and builds world objects through them. Each kind has
 * one atomic slot, which registerKind fills and create reads, so a slot can be set while other
 * threads create objects. A kind whose slot is still empty yields null, so registration has to
 * come before the first create for that kind.
 */
#include "scene/object_factory.h"

#include "scene/billboard_transform.h"
#include "scene/clipart.h"
#include "scene/content_classes.h"
#include "scene/general_transform.h"
#include "scene/lod_transform.h"

namespace kwm::scene {
namespace {

template <class T>
std::unique_ptr<WorldObject> make() {
  return std::make_unique<T>();
}

}  // namespace

bool ObjectFactory::registerKind(ObjectKind kind, Constructor constructor) {
  const KindInfo* info = kindInfo(kind);
  if (!info || !info->hasClass) return false;
  // The release store pairs with the acquire loads in has and create. Registering a kind again
  // replaces its earlier constructor.
  entries_[static_cast<size_t>(kind)].store(constructor, std::memory_order_release);
  return true;
}

bool ObjectFactory::has(ObjectKind kind) const {
  if (!kindInfo(kind)) return false;
  return entries_[static_cast<size_t>(kind)].load(std::memory_order_acquire) != nullptr;
}

std::unique_ptr<WorldObject> ObjectFactory::create(ObjectKind kind, WideString name, World* world) const {
  if (!kindInfo(kind)) return nullptr;
  const Constructor constructor = entries_[static_cast<size_t>(kind)].load(std::memory_order_acquire);
  if (!constructor) return nullptr;
  std::unique_ptr<WorldObject> object = constructor();
  if (!object) return nullptr;
  // The name is set before attach, so the object already carries it when it meets its world.
  object->setName(std::move(name));
  object->attach(world);
  return object;
}

ObjectFactory& objectFactory() {
  static ObjectFactory factory;
  return factory;
}

void registerSceneClasses(ObjectFactory& factory) {
  factory.registerKind(ObjectKind::generalTransform, &make<GeneralTransform>);
  factory.registerKind(ObjectKind::lodTransform, &make<LODGeneralTransform>);
  factory.registerKind(ObjectKind::billboardTransform, &make<BillBoardTransform>);
  factory.registerKind(ObjectKind::clipart, &make<Clipart>);
  registerContentClasses(factory);
}

}  // namespace kwm::scene
