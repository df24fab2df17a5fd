// The decoder's object table (slot 0 is null) and the state writer's
// numbering, for tests and fuzz targets that read and write payloads without
// the loader: an object's index is its position in the order it was added.
// Nodes and other objects are handed over once each, as the loader's table
// does. No test framework here, so the fuzz targets can use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "scene/scene_node.h"
#include "scene/world_object.h"

namespace kwm::scene::testing {

class RefTable final : public ObjectRefs, public RefNumbering {
 public:
  int32_t add(std::unique_ptr<WorldObject> object) {
    slots_.push_back({object.get(), std::move(object)});
    return static_cast<int32_t>(slots_.size() - 1);
  }
  // Numbered, owned elsewhere (writing).
  int32_t addBorrowed(const WorldObject* object) {
    slots_.push_back({const_cast<WorldObject*>(object), nullptr});
    return static_cast<int32_t>(slots_.size() - 1);
  }
  WorldObject* object(int32_t ref) override {
    if (ref <= 0 || static_cast<size_t>(ref) >= slots_.size()) return nullptr;
    return slots_[static_cast<size_t>(ref)].object;
  }
  std::unique_ptr<SceneNode> adoptNode(int32_t ref) override {
    if (!dynamic_cast<SceneNode*>(object(ref))) return nullptr;
    std::unique_ptr<WorldObject> owned = adoptObject(ref);
    return std::unique_ptr<SceneNode>(static_cast<SceneNode*>(owned.release()));
  }
  std::unique_ptr<WorldObject> adoptObject(int32_t ref) override {
    if (!object(ref)) return nullptr;
    return std::move(slots_[static_cast<size_t>(ref)].owned);
  }
  int32_t indexOf(const WorldObject* o) const override {
    if (!o) return 0;
    for (size_t i = 1; i < slots_.size(); ++i)
      if (slots_[i].object == o) return static_cast<int32_t>(i);
    return 0;
  }
  template <class T>
  T* as(int32_t ref) {
    return dynamic_cast<T*>(object(ref));
  }
  // The table still owns it: nothing adopted it.
  bool owns(int32_t ref) const { return slots_[static_cast<size_t>(ref)].owned != nullptr; }
  // Takes an object that nothing adopted.
  std::unique_ptr<WorldObject> take(int32_t ref) { return std::move(slots_[static_cast<size_t>(ref)].owned); }

 private:
  struct Slot {
    WorldObject* object;
    std::unique_ptr<WorldObject> owned;
  };
  std::vector<Slot> slots_ = [] {
    std::vector<Slot> slots;
    slots.push_back({nullptr, nullptr});
    return slots;
  }();
};

}  // namespace kwm::scene::testing
