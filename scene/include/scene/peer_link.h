// Handles and PeerLink: how engine objects are named to scripts.
//
// Scripts see an engine object only as a 32-bit handle in its wrapper's
// m_peer field, and scripts can read and forge that field. A handle is never
// an address: the process-wide handle table maps each handle to its live
// object and the object's kind, and a handle whose object has gone stays dead
// (values are never reused). Looking up a forged, stale or wrong-kind handle
// finds nothing.
//
// PeerLink is the member of each engine object that scripts can reach (the
// world, nodes, materials, images, animations). It gets the object's handle on
// first use and caches the wrapper's global reference once a wrapper has been
// made. Destroying it retires the handle and disposes the reference through
// the disposer the scripting bridge installs (the Java environment of that
// moment). All of this is guarded by one table mutex, re-entrant, so that a
// lookup and the use of the cached reference cannot overlap the object's end.
#pragma once

#include <cstdint>
#include <mutex>

#include "scene/object_kind.h"

namespace kwm::scene {

class PeerLink;

// What a live handle stands for.
struct HandleTarget {
  void* object = nullptr;
  ObjectKind kind = ObjectKind::none;
  PeerLink* link = nullptr;
};

// The table's mutex: hold it across a lookup and the use of what it found.
std::recursive_mutex& handleTableMutex();

// The live target of a handle; a target with a null object for 0, a handle
// never handed out, or one retired. Hold handleTableMutex() while using it.
HandleTarget lookUpHandle(uint32_t handle);
// Live handles (tests, leak checks).
size_t liveHandleCount();

// Disposes a wrapper's global reference when its engine object goes.
using GlobalRefDisposer = void (*)(void* globalRef);
void setGlobalRefDisposer(GlobalRefDisposer disposer);

class PeerLink {
 public:
  PeerLink() = default;
  // Retires the handle and disposes the cached reference.
  ~PeerLink();
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  // The object's handle, made at the first call for this object and kind;
  // never 0. Takes the table mutex.
  uint32_t handle(void* object, ObjectKind kind);
  // Retires the handle and disposes the cached reference now; the link is
  // then empty and a later handle() makes a new handle. The owner's
  // destructor calls it first, so that no lookup finds a half-destroyed object.
  void retire();
  // The handle if one was made, else 0.
  uint32_t existingHandle() const { return handle_; }
  // The cached wrapper reference, null until set. Hold the table mutex.
  void* globalRef() const { return globalRef_; }
  void setGlobalRef(void* ref) { globalRef_ = ref; }

 private:
  uint32_t handle_ = 0;
  void* globalRef_ = nullptr;
};

}  // namespace kwm::scene
