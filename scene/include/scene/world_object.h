// WorldObject: the base of everything a world holds (nodes, materials, images,
// animations), and the references between such objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/wide_string.h"
#include "scene/object_kind.h"
#include "scene/peer_link.h"

namespace kwm {
class PayloadReader;
class PayloadWriter;
}  // namespace kwm

namespace kwm::scene {

class DownloadTracker;
class PayloadFields;
class SceneNode;
class World;
class WorldObject;

// Shared between an object and every ObjectRef to it; the object clears it when
// it is destroyed.
struct Liveness {
  bool alive = true;
};

// A reference that does not own: a camera, a billboard target. Trees and lists
// own their objects and release them whenever they like (clearing a world,
// dropping clipart content, objects of a file that no list reached), so a plain
// pointer kept elsewhere could outlive its object. An ObjectRef reads as null
// from the moment its object is destroyed. Read and set under the world lock.
template <class T>
class ObjectRef {
 public:
  ObjectRef() = default;
  // T must be complete here (it is a WorldObject).
  explicit ObjectRef(T* object) : object_(object) {
    if (object) alive_ = object->liveness();
  }

  T* get() const { return alive_ && alive_->alive ? object_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    object_ = nullptr;
    alive_.reset();
  }

 private:
  T* object_ = nullptr;
  std::shared_ptr<const Liveness> alive_;
};

// How a payload's `ref` fields reach the objects of earlier records: the
// decoder's object table implements it. Reading never follows an index the
// table does not vouch for.
class ObjectRefs {
 public:
  // The object a ref names; null for 0, for an index that is not (or no longer)
  // an object of the table. Ownership stays where it is.
  virtual WorldObject* object(int32_t ref) = 0;
  // The same, for a field that holds one class of object: null also when the
  // object is of another class, so a ref is never followed as the wrong type.
  template <class T>
  T* objectAs(int32_t ref) {
    return dynamic_cast<T*>(object(ref));
  }
  // Hands the node a ref names to a group that adopts it as a child. Null when
  // the ref names no scene node or the node already has an owner, so a node
  // named twice is adopted once.
  virtual std::unique_ptr<SceneNode> adoptNode(int32_t ref) = 0;
  // The same for objects that are not nodes: an animation adopts its
  // channels. Null when the ref names no object or the object already has an
  // owner. A table that cannot hand objects over answers null, and the
  // channels of its animations stay where they are.
  virtual std::unique_ptr<WorldObject> adoptObject(int32_t ref) {
    static_cast<void>(ref);
    return nullptr;
  }

  // While a world file is read: the tracker the object's downloads register
  // with. Null where nothing is being loaded (copies, tests).
  virtual DownloadTracker* downloadTracker() { return nullptr; }
  // Queues an action to run once, right after the world is installed. False,
  // and the action is dropped, where nothing is being loaded.
  virtual bool addPostInstall(std::function<void()> action) {
    static_cast<void>(action);
    return false;
  }
  // Told by a group, just before its payload fails, that a child would have
  // nested the tree deeper than kMaxTreeDepth (tree_depth.h), so that the
  // loader can say why the file was refused.
  virtual void refuseTreeDepth() {}

 protected:
  ~ObjectRefs() = default;
};

// How writing numbers the objects a payload refers to: the state writer's
// written-object list implements it.
class RefNumbering {
 public:
  // The object's position in the written list; 0 for null and for an object
  // not written yet.
  virtual int32_t indexOf(const WorldObject* object) const = 0;

 protected:
  ~RefNumbering() = default;
};

class WorldObject {
 public:
  virtual ~WorldObject();

  WorldObject(const WorldObject&) = delete;
  WorldObject& operator=(const WorldObject&) = delete;

  const WideString& name() const { return name_; }
  void setName(WideString name) { name_ = std::move(name); }
  // Null while detached.
  World* world() const { return world_; }
  // From the process-wide counter, at construction; never reused.
  int32_t id() const { return id_; }

  virtual ObjectKind kind() const = 0;

  // The payload's fields in file order, as calls on the visitor (see
  // scene/payload_fields.h): the one description of the class's record that
  // reading, writing, kwm-pack's builder and its --dump all walk. Incoming
  // visitors also run the class's follow-up (a matrix rebuild, say). None by
  // default: an empty payload.
  virtual void visitFields(PayloadFields& v);

  // Reads the record payload's fields in file order. False when the payload
  // ended early or was malformed: the fields after the cut keep their values,
  // and the class's follow-up (a matrix rebuild, say) has still run. By
  // default the engine's reader walks visitFields(); a class overrides this only
  // where its payload is not a list of fields.
  virtual bool readPayload(PayloadReader& in, ObjectRefs& refs);
  // The same fields with the current values; by default visitFields() again.
  virtual void writePayload(PayloadWriter& out, const RefNumbering& refs) const;

  // A new object of the same kind and name in the same world, made through the
  // ObjectFactory, with this object's fields (and, for a group, clones of its
  // children). Null when the kind has no constructor.
  virtual std::unique_ptr<WorldObject> clone() const;

  // Drops the references this object holds to other objects, before the world
  // releases it from one of its lists.
  virtual void detach() {}
  // Sets the world pointer (the factory's last step).
  virtual void attach(World* world) { world_ = world; }

  // For ObjectRef.
  std::shared_ptr<const Liveness> liveness() const;

  // The object's handle and cached wrapper for scripts.
  PeerLink& peerLink() { return peerLink_; }

 protected:
  WorldObject();

  // Copies the class's own fields into `copy`, a fresh object of the same kind
  // and so of the same class. Each override calls its base first.
  virtual void copyFieldsTo(WorldObject& copy) const { static_cast<void>(copy); }

 private:
  WideString name_;
  World* world_ = nullptr;
  int32_t id_;
  mutable std::shared_ptr<Liveness> liveness_;
  PeerLink peerLink_;
};

// The id the next object will get (tests; ids are otherwise opaque).
int32_t peekNextObjectId();

}  // namespace kwm::scene
