// ObjectTable: the decoder's table of the objects read so far, as the payload
// readers see it.
//
// Slot 0 holds null, so the object of the k-th record has index k, which is
// what a `ref` field names. The table owns each object until a group adopts it
// as a child or install files it in the world; what is still owned when the
// decoder goes was reached by nothing and is released then.
//
// Refs are resolved here and nowhere else. A ref of 0 is none; a negative ref,
// one that names a record not read yet (the record being read names itself
// legally: it is in the table while its payload is read), or one whose object
// has been released since, is never followed and reads as none. A field that expects one class asks through
// objectAs<T>(), which reads a ref to an object of any other class as none too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scene/download_tracker.h"
#include "scene/scene_node.h"
#include "scene/world_object.h"

namespace kwm::loader {

class ObjectTable final : public scene::ObjectRefs {
 public:
  explicit ObjectTable(scene::DownloadTracker* tracker = nullptr);
  // Releases what it still owns, index 1 upwards.
  ~ObjectTable();

  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;

  // Objects read so far plus the null slot.
  std::size_t size() const { return slots_.size(); }
  // The new object's index.
  int32_t append(std::unique_ptr<scene::WorldObject> object);
  // Whether the table still owns the object at a valid index.
  bool owns(int32_t ref) const;

  scene::WorldObject* object(int32_t ref) override;
  std::unique_ptr<scene::SceneNode> adoptNode(int32_t ref) override;
  // Any object but a node (nodes go to groups through adoptNode): an
  // animation's channels.
  std::unique_ptr<scene::WorldObject> adoptObject(int32_t ref) override;
  scene::DownloadTracker* downloadTracker() override { return tracker_; }
  bool addPostInstall(std::function<void()> action) override;
  void refuseTreeDepth() override { treeTooDeep_ = true; }
  // A group's payload failed because the tree would have grown deeper than
  // the bound.
  bool treeTooDeep() const { return treeTooDeep_; }

  // Hands over the object a ref names when the table still owns it and it is
  // of class T and `accept` says yes; null otherwise (so an object named twice
  // is handed over once). For install.
  template <class T, class Accept>
  std::unique_ptr<T> take(int32_t ref, Accept accept) {
    T* typed = objectAs<T>(ref);
    if (!typed || !owns(ref) || !accept(*typed)) return nullptr;
    slots_[static_cast<std::size_t>(ref)].owned.release();
    return std::unique_ptr<T>(typed);
  }

  // The actions queued by the payload readers, handed over once.
  std::vector<std::function<void()>> takePostInstall() { return std::move(postInstall_); }

  // Releases every object the table still owns, index 1 upwards; every slot
  // reads as none afterwards.
  void releaseOwned();

 private:
  struct Slot {
    // Reads as null once the object is gone, wherever it went: a new owner
    // may drop what it adopted.
    scene::ObjectRef<scene::WorldObject> object;
    std::unique_ptr<scene::WorldObject> owned;
  };

  std::vector<Slot> slots_;
  scene::DownloadTracker* tracker_;
  std::vector<std::function<void()>> postInstall_;
  bool treeTooDeep_ = false;
};

}  // namespace kwm::loader
