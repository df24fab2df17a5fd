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

// The m_peer of a wrapper; 0 for a null one or an unbound KWMObject.
uint32_t handleOf(JRIEnv* env, jref wrapper);

// Runs work(object) under the object's world lock on the UI thread, for a
// wrapper whose handle names a live world object (any kind but the world);
// false, with nothing run, otherwise.
bool withWorldObject(JRIEnv* env, jref wrapper, const std::function<void(scene::WorldObject&)>& work);
// The same for a wrapper of a world, under its own lock.
bool withWorld(JRIEnv* env, jref wrapper, const std::function<void(scene::World&)>& work);

}  // namespace kwm::bridge
