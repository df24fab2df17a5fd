/*
 * Keeps decoded objects under the numbers that references use, and owns each until it is adopted.
 * A slot holds an owning pointer beside a separate reference, so object() does not depend on the
 * table still owning what it finds, while owns() tells whether it does.
 */
#include "loader/object_table.h"

#include "codec/payload_types.h"

namespace kwm::loader {

// Slot 0 stays empty as the null reference, so the first append() returns 1.
ObjectTable::ObjectTable(scene::DownloadTracker* tracker) : slots_(1), tracker_(tracker) {}

ObjectTable::~ObjectTable() { releaseOwned(); }

int32_t ObjectTable::append(std::unique_ptr<scene::WorldObject> object) {
  scene::ObjectRef<scene::WorldObject> ref(object.get());
  slots_.push_back({std::move(ref), std::move(object)});
  return static_cast<int32_t>(slots_.size() - 1);
}

bool ObjectTable::owns(int32_t ref) const {
  if (classifyRef(ref, slots_.size()) != RefKind::Object) return false;
  return slots_[static_cast<std::size_t>(ref)].owned != nullptr;
}

scene::WorldObject* ObjectTable::object(int32_t ref) {
  if (classifyRef(ref, slots_.size()) != RefKind::Object) return nullptr;
  return slots_[static_cast<std::size_t>(ref)].object.get();
}

std::unique_ptr<scene::SceneNode> ObjectTable::adoptNode(int32_t ref) {
  return take<scene::SceneNode>(ref, [](const scene::SceneNode&) { return true; });
}

std::unique_ptr<scene::WorldObject> ObjectTable::adoptObject(int32_t ref) {
  return take<scene::WorldObject>(
      ref, [](const scene::WorldObject& o) { return dynamic_cast<const scene::SceneNode*>(&o) == nullptr; });
}

bool ObjectTable::addPostInstall(std::function<void()> action) {
  if (!action) return false;
  postInstall_.push_back(std::move(action));
  return true;
}

// Destroys what nobody adopted; the slots themselves remain, so numbers do not shift.
void ObjectTable::releaseOwned() {
  for (std::size_t i = 1; i < slots_.size(); ++i) slots_[i].owned.reset();
  for (Slot& slot : slots_) slot.object.reset();
}

}  // namespace kwm::loader
