// Resolving a wrapper to its engine object.
//
// A wrapper's m_peer is a handle (scene/peer_link.h); scripts may have forged
// it or kept it past its object's end. Resolution runs on the UI thread, where
// worlds are made and destroyed: the handle is looked up, the object's world
// lock taken (a dispatching wait), and the handle looked up again under it,
// since content goes only under its world's lock. A handle that finds no live
// object of the kinds asked for resolves to nothing and the call does nothing;
// nothing is posted, so that a page's wrappers of a world that has gone stay
// harmless.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/jri.h"
#include "scene/world.h"
#include "scene/world_object.h"

namespace kwm::bridge {

// The m_peer of a wrapper, or of an object argument (every one but the scene
// nodes of the ancestry tests, which answer through nodeHandleOf); 0 for
// null, for an unbound KWMObject and for an object that is no KWMObject at
// all (a script's own implementation of an interface has no such field, and
// reading it would be undefined). Arguments are read on the script's thread,
// before locking.
uint32_t handleOf(JRIEnv* env, jref wrapper);

// Runs work(object) under the object's world lock on the UI thread, for a
// wrapper whose handle names a live world object (any kind but the world);
// false, with nothing run, otherwise.
bool withWorldObject(JRIEnv* env, jref wrapper, const std::function<void(scene::WorldObject&)>& work);
// The same for a wrapper of a world, under its own lock.
bool withWorld(JRIEnv* env, jref wrapper, const std::function<void(scene::World&)>& work);

// A change the picture shows: the world draws it at its next frame.
void requestRedraw(scene::WorldObject& object);

// withWorldObject for the wrappers of one engine class: work(T&) runs only
// when the object is a T (a subclass included), so a wrapper whose m_peer was
// copied from an object of another class does nothing.
template <typename T, typename Work>
bool withObjectAs(JRIEnv* env, jref wrapper, Work&& work) {
  bool done = false;
  withWorldObject(env, wrapper, [&](scene::WorldObject& object) {
    if (T* typed = dynamic_cast<T*>(&object)) {
      work(*typed);
      done = true;
    }
  });
  return done;
}

// The plain accessors, most natives: a getter reads one value of a T (R{}
// when the wrapper names no T); a setter stores one and asks for a redraw,
// since what a script changes shows at the next frame.
template <typename T, typename R, typename Read>
R readAs(JRIEnv* env, jref wrapper, Read&& read) {
  R value{};
  withObjectAs<T>(env, wrapper, [&](T& object) { value = read(object); });
  return value;
}
template <typename T, typename Change>
bool changeAs(JRIEnv* env, jref wrapper, Change&& change) {
  return withObjectAs<T>(env, wrapper, [&](T& object) {
    change(object);
    requestRedraw(object);
  });
}

// A scene-node argument's handle, from its internal__GetNodeHandle() through
// ISceneNode (any implementation answers for itself); 0 for null, an unbound
// interface or a call that threw. On the script's thread, before locking.
uint32_t nodeHandleOf(JRIEnv* env, jref node);

// An object argument resolved under the lock of `world`: the live object its
// handle names, when it belongs to that world. An object of another world is
// not locked by this call and is treated as no object at all.
scene::WorldObject* objectInWorld(uint32_t handle, const scene::World& world);
template <typename T>
T* objectInWorldAs(uint32_t handle, const scene::World& world) {
  return dynamic_cast<T*>(objectInWorld(handle, world));
}

}  // namespace kwm::bridge
