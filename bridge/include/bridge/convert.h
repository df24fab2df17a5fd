// Conversions between script values and engine values, as every native makes
// them.
#pragma once

#include <cstdint>

#include "core/color.h"
#include "core/vec3.h"
#include "core/wide_string.h"
#include "platform/jri.h"
#include "scene/object_kind.h"

namespace kwm::scene {
class WorldObject;
}

namespace kwm::bridge {

// Exactly the string's length in 16-bit units; a null string reads as empty.
WideString wideFromJava(JRIEnv* env, jref string);
// The same units; an empty string becomes a null reference.
jref javaFromWide(JRIEnv* env, const WideString& text);

// 0xRRGGBB in: each channel / 255, bits 24..31 ignored.
ColorRGB colourFromInt(int32_t value);
// Out: each channel * 255 to the nearest integer, a result outside 0..255
// (negative included) becoming 255; bits 24..31 zero.
int32_t intFromColour(const ColorRGB& colour);
// 0xAARRGGBB both ways, the same rules with alpha in bits 24..31.
ColorRGBA colourFromArgb(int32_t value);
int32_t argbFromColour(const ColorRGBA& colour);

// A new Vector3D through its "()V" constructor and setX, setY, setZ; null
// when the class is not bound or its constructor threw.
jref newVector(JRIEnv* env, float x, float y, float z);
inline jref newVector(JRIEnv* env, const Vec3& v) { return newVector(env, v.x, v.y, v.z); }

// A vector argument, read through IVector3D's getX, getY and getZ, so any
// implementation of the interface is accepted. On the script's own thread,
// before the world is locked: the getters are Java code and may call into the
// module. False for a null vector, an unbound interface or a getter that
// threw (its exception stays pending for the script).
bool vectorFromJava(JRIEnv* env, jref vector, Vec3& out);
// A vector argument a method needs: vectorFromJava, with a null vector
// refused as IAE 111 ("Argument may not be a null object reference"). False
// when the call must return at once (refused, or a getter threw).
bool vectorArgument(JRIEnv* env, jref vector, Vec3& out);

// What a native needs to hand an engine object to the script once the world
// is unlocked: its handle and wrapper class, taken under the lock. Empty for
// null or for a kind scripts receive as null.
struct Handout {
  uint32_t handle = 0;
  scene::WrapperClass wrapper = scene::WrapperClass::none;
};
// Under the object's world lock.
Handout handoutOf(scene::WorldObject* object);
// On the script's thread: the wrapper for a handout, null for an empty one.
jref handOver(JRIEnv* env, const Handout& handout);

// The wrapper of the engine object behind a live handle: the cached one, or
// a new object of the class chosen for `wrapper` (its m_peer set to the
// handle) that the object's PeerLink caches from now on. Null for a handle no
// longer live, a wrapper class of `none` or an unbound class.
jref handOver(JRIEnv* env, uint32_t handle, scene::WrapperClass wrapper);
// The world's wrapper (class World).
jref handOverWorld(JRIEnv* env, uint32_t handle);

}  // namespace kwm::bridge
