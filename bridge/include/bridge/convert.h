// Conversions between script values and engine values, as every native makes
// them.
#pragma once

#include <cstdint>

#include "core/color.h"
#include "core/wide_string.h"
#include "platform/jri.h"
#include "scene/object_kind.h"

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

// The wrapper of the engine object behind a live handle: the cached one, or
// a new object of the class chosen for `wrapper` (its m_peer set to the
// handle) that the object's PeerLink caches from now on. Null for a handle no
// longer live, a wrapper class of `none` or an unbound class.
jref handOver(JRIEnv* env, uint32_t handle, scene::WrapperClass wrapper);
// The world's wrapper (class World).
jref handOverWorld(JRIEnv* env, uint32_t handle);

}  // namespace kwm::bridge
