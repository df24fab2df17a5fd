// The natives of com/talvora/kwm22/World.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "images/image_capture.h"
#include "scene/camera.h"
#include "scene/object_kind.h"
#include "scene/scene_node.h"

using namespace kwm::bridge;
using kwm::WideString;
using kwm::scene::World;

namespace {

// A value read from the world under its lock; R{} for a wrapper that names
// no live world.
template <typename R, typename Read>
R readWorld(JRIEnv* env, jref self, Read&& read) {
  // For the int32_t and float reads below this is 0, so a getNumImages of 0 means either an empty
  // list or a wrapper without a live world.
  R value{};
  withWorld(env, self, [&](World& world) { value = read(world); });
  return value;
}

// An engine object picked out of the world under its lock, handed over after.
template <typename Pick>
jref handOutOfWorld(JRIEnv* env, jref self, Pick&& pick) {
  // The pointer that pick returns is used only inside the callback. What leaves the lock is the
  // Handout, and handOver makes the script's reference from that alone. A world that is gone
  // leaves found as it was constructed.
  Handout found;
  withWorld(env, self, [&](World& world) { found = handoutOf(pick(world)); });
  return handOver(env, found);
}

// One of the three lists: entry i, or AIOOBE 110 for an index outside
// 0..count-1 (a negative one is refused before locking).
template <typename Entry>
jref listEntry(JRIEnv* env, jref self, int32_t index, Entry&& entry) {
  // With three entries, -1 stops here, 0 to 2 yield objects, and 3 passes this test but gets null
  // from entry and is refused under the lock with the same 110.
  if (index < 0) {
    postMessage(env, kIndexOutOfBounds, 110);
    return nullptr;
  }
  Handout found;
  // Filled inside the callback and posted after it, so the exception is raised only once the
  // world's lock has been let go.
  Rejection rejection;
  withWorld(env, self, [&](World& world) {
    kwm::scene::WorldObject* object = entry(world, index);
    if (!object) {
      rejection.set(kIndexOutOfBounds, 110);
      return;
    }
    found = handoutOf(object);
  });
  // Tested before handOver, so a refused index gives null with the exception pending. A world that
  // is gone sets no rejection: no exception is posted and the untouched Handout goes to handOver.
  if (rejection) {
    rejection.post(env);
    return nullptr;
  }
  return handOver(env, found);
}

}  // namespace

extern "C" {

float native_com_talvora_kwm22_World_getTime(JRIEnv* env, jref self) {
  // Stays 0 when the callback does not run, the same fallback readWorld gives.
  float time = 0.0f;
  withWorld(env, self, [&](kwm::scene::World& world) { time = world.time(); });
  return time;
}

}  // extern "C"

extern "C" {

jref native_com_talvora_kwm22_World_findSceneNode(JRIEnv* env, jref self, jref name) {
  const kwm::WideString wanted = wideFromJava(env, name);
  Handout found;
  // The same steps as handOutOfWorld, written out: pick and wrap in a Handout under the lock, hand
  // over after it.
  withWorld(env, self, [&](kwm::scene::World& world) { found = handoutOf(world.findSceneNode(wanted)); });
  return handOver(env, found);
}

}  // extern "C"

extern "C" {

// --- Roots and camera ---

jref native_com_talvora_kwm22_World_getSceneRoot(JRIEnv* env, jref self) {
  return handOutOfWorld(env, self, [](World& world) { return world.sceneRoot(); });
}

jref native_com_talvora_kwm22_World_getBackgroundRoot(JRIEnv* env, jref self) {
  return handOutOfWorld(env, self, [](World& world) { return world.backgroundRoot(); });
}

jref native_com_talvora_kwm22_World_getCurrentCamera(JRIEnv* env, jref self) {
  return handOutOfWorld(env, self, [](World& world) { return world.currentCameraNode(); });
}

void native_com_talvora_kwm22_World_setCurrentCamera(JRIEnv* env, jref self, jref camera) {
  // Tested before the handle is read, so a null camera raises an exception while an unsuitable one
  // is ignored without a word.
  if (!camera) {
    postMessage(env, kIllegalArgument, 111);
    return;
  }
  // A camera of another world, gone, or a wrapper of another class is no
  // camera of this one: nothing changes.
  const uint32_t handle = handleOf(env, camera);
  // Only the handle number crosses into the callback. The camera is looked up and used under one
  // hold of the lock, so the pointer is not kept beyond it.
  withWorld(env, self, [&](World& world) {
    auto* node = objectInWorldAs<kwm::scene::Camera>(handle, world);
    // The test on node keeps a null from reaching setCurrentCamera, and a redraw is asked for only
    // when that call returns true.
    if (node && world.setCurrentCamera(node)) world.requestUpdate();
  });
}

// --- The lists ---

int32_t native_com_talvora_kwm22_World_getNumImages(JRIEnv* env, jref self) {
  // The count and a later getImage take the lock separately, so an index taken from this count can
  // still be refused with 110 if the list has shrunk in between.
  return readWorld<int32_t>(env, self, [](World& world) { return world.imageCount(); });
}

int32_t native_com_talvora_kwm22_World_getNumMaterials(JRIEnv* env, jref self) {
  return readWorld<int32_t>(env, self, [](World& world) { return world.materialCount(); });
}

int32_t native_com_talvora_kwm22_World_getNumAnimations(JRIEnv* env, jref self) {
  return readWorld<int32_t>(env, self, [](World& world) { return world.animationCount(); });
}

jref native_com_talvora_kwm22_World_getImage(JRIEnv* env, jref self, int32_t index) {
  return listEntry(env, self, index, [](World& world, int32_t i) { return world.image(i); });
}

jref native_com_talvora_kwm22_World_getMaterial(JRIEnv* env, jref self, int32_t index) {
  return listEntry(env, self, index, [](World& world, int32_t i) { return world.material(i); });
}

jref native_com_talvora_kwm22_World_getAnimation(JRIEnv* env, jref self, int32_t index) {
  return listEntry(env, self, index,
                   [](World& world, int32_t i) -> kwm::scene::WorldObject* { return world.animation(i); });
}

// --- Lookups by name ---

jref native_com_talvora_kwm22_World_findBackgroundNode(JRIEnv* env, jref self, jref name) {
  // The name is converted before the lock is taken. Capturing it by reference is sound because the
  // lambda has finished by the time handOutOfWorld returns.
  const WideString wanted = wideFromJava(env, name);
  return handOutOfWorld(env, self, [&](World& world) { return world.findBackgroundNode(wanted); });
}

jref native_com_talvora_kwm22_World_findImage(JRIEnv* env, jref self, jref name) {
  const WideString wanted = wideFromJava(env, name);
  return handOutOfWorld(env, self, [&](World& world) { return world.findImage(wanted); });
}

jref native_com_talvora_kwm22_World_findMaterial(JRIEnv* env, jref self, jref name) {
  const WideString wanted = wideFromJava(env, name);
  return handOutOfWorld(env, self, [&](World& world) { return world.findMaterial(wanted); });
}

jref native_com_talvora_kwm22_World_findAnimation(JRIEnv* env, jref self, jref name) {
  const WideString wanted = wideFromJava(env, name);
  // The stated return type makes pick yield a WorldObject pointer, so that is the type handoutOf
  // is given, whatever findAnimation itself returns.
  return handOutOfWorld(
      env, self, [&](World& world) -> kwm::scene::WorldObject* { return world.findAnimation(wanted); });
}

jref native_com_talvora_kwm22_World_findSceneNodeUnder(JRIEnv* env, jref self, jref name, jref start) {
  const WideString wanted = wideFromJava(env, name);
  // A null start, or one that is no node of this world, finds nothing.
  const uint32_t handle = handleOf(env, start);
  // Handle 0 names no object, so the search ends here without taking the lock.
  if (handle == 0) return nullptr;
  return handOutOfWorld(env, self, [&](World& world) {
    // A start from another world, or one that is no scene node, becomes null here and is passed on
    // as null, so findNodeUnder must go on accepting a null start.
    return World::findNodeUnder(objectInWorldAs<kwm::scene::SceneNode>(handle, world), wanted);
  });
}

// --- Images and animations made from scripts ---

jref native_com_talvora_kwm22_World_getImageCapture(JRIEnv* env, jref self, jref name, int32_t width,
                                                    int32_t height) {
  const WideString wanted = wideFromJava(env, name);
  // An empty name is refused with 101 before locking. The width and height are not looked at here
  // but go to getImageCapture as given.
  if (wanted.empty()) {
    postMessage(env, kIllegalArgument, 101);
    return nullptr;
  }
  Handout found;
  Rejection rejection;
  withWorld(env, self, [&](World& world) {
    const kwm::images::CaptureResult result = kwm::images::getImageCapture(world, wanted, width, height);
    // found is filled even in this case, but the rejection is tested first after the lock, so that
    // Handout is not handed over.
    if (result.how == kwm::images::CaptureLookup::otherKind) rejection.set(kIllegalArgument, 121);
    found = handoutOf(result.capture);
  });
  if (rejection) {
    rejection.post(env);
    return nullptr;
  }
  return handOver(env, found);
}

int32_t native_com_talvora_kwm22_World_applyAnimation(JRIEnv* env, jref self, jref source, jref newName,
                                                      jref find, jref replace, jref startNode) {
  // All five texts are converted up front, so the world is locked only for the copying itself.
  const WideString s = wideFromJava(env, source), n = wideFromJava(env, newName);
  const WideString f = wideFromJava(env, find), r = wideFromJava(env, replace);
  const WideString u = wideFromJava(env, startNode);
  // The world answers 0 or a failure code 1..4; scripts see it negated. A
  // world that has gone made no copy (-3), rather than answer the 0 of
  // success.
  int32_t code = 3;
  // A code of 0 asks for a redraw and returns 0; a code of 2 asks for none and returns -2. If the
  // callback does not run, code is still 3 and the script sees -3.
  withWorld(env, self, [&](World& world) {
    code = world.applyAnimation(s, n, f, r, u);
    if (code == 0) world.requestUpdate();
  });
  return -code;
}

// --- Timing and level of detail ---

float native_com_talvora_kwm22_World_getMaxFrameRate(JRIEnv* env, jref self) {
  return readWorld<float>(env, self, [](World& world) { return world.maxFrameRate(); });
}

void native_com_talvora_kwm22_World_setMaxFrameRate(JRIEnv* env, jref self, float rate) {
  // Written as a negated comparison so that NaN is refused too: each comparison with NaN is false,
  // and a plain rate < 0 would let it through. Zero is accepted.
  if (!(rate >= 0.0f)) {
    postMessage(env, kIllegalArgument, 103);
    return;
  }
  withWorld(env, self, [&](World& world) { world.setMaxFrameRateChecked(rate); });
}

float native_com_talvora_kwm22_World_getTimePerFrame(JRIEnv* env, jref self) {
  return readWorld<float>(env, self, [](World& world) { return world.timePerFrame(); });
}

float native_com_talvora_kwm22_World_getTimeLastUpdate(JRIEnv* env, jref self) {
  return readWorld<float>(env, self, [](World& world) { return world.timeLastUpdate(); });
}

void native_com_talvora_kwm22_World_setNeedsUpdate(JRIEnv* env, jref self) {
  // Makes the same request that setLODScale and a successful setCurrentCamera make for themselves,
  // without changing anything else in the world.
  withWorld(env, self, [](World& world) { world.requestUpdate(); });
}

float native_com_talvora_kwm22_World_getLODScale(JRIEnv* env, jref self) {
  return readWorld<float>(env, self, [](World& world) { return world.lodScale(); });
}

void native_com_talvora_kwm22_World_setLODScale(JRIEnv* env, jref self, float scale) {
  // Scale and request go together under one lock. The redraw is asked for on each call, even when
  // the scale is the one already set.
  withWorld(env, self, [&](World& world) {
    world.setLodScale(scale);
    world.requestUpdate();
  });
}

// --- Picking ---

jref native_com_talvora_kwm22_World_fireRay(JRIEnv* env, jref self, int16_t x, int16_t y) {
  kwm::scene::HitRecord hit;
  Handout node;
  // The hit and the Handout for its node are taken under the same lock, so they describe one state
  // of the world. Afterwards only the plain numbers in hit are read, and the node is reached
  // through its Handout.
  if (!withWorld(env, self, [&](World& world) {
        hit = world.fireRay(x, y);
        node = handoutOf(hit.node);
      }))
    return nullptr;
  const auto& b = glue::binding_com_talvora_kwm22_RayIntersection;
  // Without the bound class or its constructor id there is nothing to build, so the script gets
  // null. What the ray met is not tested: with a live world and a bound class, a RayIntersection
  // is built for a miss as well.
  if (!b.clazz || b.m_new == JRI_NO_ID) return nullptr;
  jref result = env->functions->newObject(env, env->functions->getGlobalRef(env, b.clazz), b.m_new, nullptr);
  if (!result) return nullptr;
  // The constructor is given no arguments, so the results are written field by field through the
  // bound ids.
  env->functions->setObjectField(env, result, b.f_obj, handOver(env, node));
  env->functions->setObjectField(env, result, b.f_vec, newVector(env, hit.point));
  env->functions->setIntField(env, result, b.f_faclist, hit.facetList);
  // The texture position travels in a three-part vector whose last part is always 0: u 0.25 and v
  // 0.5 arrive as (0.25, 0.5, 0).
  env->functions->setObjectField(env, result, b.f_tex, newVector(env, hit.u, hit.v, 0.0f));
  return result;
}

}  // extern "C"
