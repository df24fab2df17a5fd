// ObjectFactory: the process-wide table of constructors indexed by ObjectKind.
//
// Each directory that defines world object classes registers them once at
// module start (the scene model through registerSceneClasses(); geometry and
// images through their own functions); the loader, World.getImageCapture and
// World.applyAnimation then create objects only through create(). Kinds 11..26
// never get an entry.
#pragma once

#include <array>
#include <atomic>
#include <memory>

#include "core/wide_string.h"
#include "scene/object_kind.h"
#include "scene/world_object.h"

namespace kwm::scene {

class World;

class ObjectFactory {
 public:
  // Makes an empty, detached object of one class.
  using Constructor = std::unique_ptr<WorldObject> (*)();

  // Fills the entry of a file kind that has a class. False (and nothing
  // changes) for 11..26 and numbers outside 0..70. Registering a kind again
  // replaces its entry.
  bool registerKind(ObjectKind kind, Constructor constructor);
  bool has(ObjectKind kind) const;

  // A new object of the kind with the name, attached to the world (which may be
  // null); null for a kind without a constructor.
  std::unique_ptr<WorldObject> create(ObjectKind kind, WideString name, World* world) const;

 private:
  // Atomic so that a script's clone on one thread may read the table while the
  // module is still being attached on another; entries are written only at
  // start.
  std::array<std::atomic<Constructor>, kFactorySize> entries_{};
};

// The module's table.
ObjectFactory& objectFactory();

// Registers the scene model's classes: general, level-of-detail and billboard
// transforms. Calling it again changes nothing.
void registerSceneClasses(ObjectFactory& factory = objectFactory());

}  // namespace kwm::scene
