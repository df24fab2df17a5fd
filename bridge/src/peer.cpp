/*
 * Leads from Java wrappers to live engine objects and runs work on them. A wrapper holds only an
 * integer handle, which is read on the calling thread; the lookup, the world lock and the work
 * then go through runOnUiThread. The handle is looked up again under the lock, since the object
 * may go while the lock is awaited. A false result means the work did not run.
 */
#include "bridge/peer.h"

#include <mutex>

#include "bridge/ui_calls.h"
#include "glue.h"
#include "loop/locks.h"
#include "scene/peer_link.h"

namespace kwm::bridge {
namespace {

// When object is given, the handle must still lead to that same object, not merely to some live
// one.
bool liveAs(uint32_t handle, void* object, bool world) {
  scene::HandleTarget target = scene::lookUpHandle(handle);
  if (!target.object) return false;
  if (object && target.object != object) return false;
  return (target.kind == scene::ObjectKind::world) == world;
}

}  // namespace

uint32_t handleOf(JRIEnv* env, jref wrapper) {
  const auto& base = glue::binding_com_talvora_kwm22_KWMObject;
  if (!env || !wrapper || !base.clazz || base.f_m_peer == JRI_NO_ID) return 0;
  // The class is checked before the field is read, since an object of another class has no such
  // field.
  if (!env->functions->isInstanceOf(env, wrapper, env->functions->getGlobalRef(env, base.clazz))) return 0;
  return static_cast<uint32_t>(env->functions->getIntField(env, wrapper, base.f_m_peer));
}

bool withWorldObject(JRIEnv* env, jref wrapper, const std::function<void(scene::WorldObject&)>& work) {
  const uint32_t handle = handleOf(env, wrapper);
  if (handle == 0) return false;
  bool done = false;
  runOnUiThread([&] {
    scene::HandleTarget target = scene::lookUpHandle(handle);
    if (!target.object || target.kind == scene::ObjectKind::world) return;
    auto* object = static_cast<scene::WorldObject*>(target.object);
    scene::World* world = object->world();
    // An object outside any world has no lock to take, so it is treated as gone.
    if (!world) return;
    loop::WorldLock lock(world->lockHandle());
    if (!liveAs(handle, object, false)) return;
    work(*object);
    done = true;
  });
  return done;
}

bool withWorld(JRIEnv* env, jref wrapper, const std::function<void(scene::World&)>& work) {
  const uint32_t handle = handleOf(env, wrapper);
  if (handle == 0) return false;
  bool done = false;
  runOnUiThread([&] {
    scene::HandleTarget target = scene::lookUpHandle(handle);
    if (!target.object || target.kind != scene::ObjectKind::world) return;
    auto* world = static_cast<scene::World*>(target.object);
    loop::WorldLock lock(world->lockHandle());
    if (!liveAs(handle, world, true)) return;
    work(*world);
    done = true;
  });
  return done;
}

uint32_t nodeHandleOf(JRIEnv* env, jref node) {
  const JRIMethodID getter = glue::binding_com_talvora_kwm22_ISceneNode.m_internal__GetNodeHandle;
  if (!env || !node || getter == JRI_NO_ID) return 0;
  const int32_t handle = env->functions->callIntMethod(env, node, getter, nullptr);
  // A script's own node may throw here. Its result is dropped and the exception stays pending.
  if (env->functions->exceptionCheck(env)) return 0;
  return static_cast<uint32_t>(handle);
}

// Takes no lock itself; call it from inside work that already holds the lock of this world.
scene::WorldObject* objectInWorld(uint32_t handle, const scene::World& world) {
  if (handle == 0) return nullptr;
  scene::HandleTarget target = scene::lookUpHandle(handle);
  if (!target.object || target.kind == scene::ObjectKind::world) return nullptr;
  auto* object = static_cast<scene::WorldObject*>(target.object);
  return object->world() == &world ? object : nullptr;
}

void requestRedraw(scene::WorldObject& object) {
  if (scene::World* world = object.world()) world->requestUpdate();
}

}  // namespace kwm::bridge
