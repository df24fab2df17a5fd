// The natives of com/talvora/kwm22/Material.
//
// Most are plain accessors. The ones that refuse values check them here,
// before the world is locked, since the engine's setters take any value (and
// clamp some): strengths, opacity, filter level and self-illumination 0..1,
// the falloff -1..1, shininess and its strength 0 or more, the modes and the
// transparency type by their ranges, texture scales without a 0 component.
// A NaN is inside no range and is refused like any value outside one. A map
// takes only an image of a map kind of the material's own world; null clears
// it.
#include <cstdint>

#include "bridge/convert.h"
#include "bridge/messages.h"
#include "bridge/peer.h"
#include "glue.h"
#include "scene/image.h"
#include "scene/material.h"

using namespace kwm::bridge;
using kwm::Vec3;
using kwm::scene::Image;
using kwm::scene::Material;

namespace {

// These numbers are ids in the string table that postMessage searches. An id with no line there
// throws nothing, yet the check still answers false, so the value would be refused without the
// script being told.
constexpr uint32_t kInvalidArgument = 101;
constexpr uint32_t kNotNegative = 103;
constexpr uint32_t kUnitRange = 104;
// Used for both refusals in setMap, the one made there and the one made by the engine's setter.
constexpr uint32_t kNotAMapImage = 106;
// Used by the texture coordinate mode alone; the transparency type has the same range 0..2 but is
// refused with 101.
constexpr uint32_t kZeroToTwo = 107;
constexpr uint32_t kZeroScale = 108;
constexpr uint32_t kSignedUnitRange = 117;

// Each check posts its message and answers false for a refused value.
bool within(JRIEnv* env, float value, float low, float high, uint32_t message) {
  // Both ends belong to the range, so an opacity of 0 or 1 passes and 1.01 does not. Keep the test
  // in this positive form: turned round to value < low || value > high, it would let a NaN
  // through, since both comparisons are false for it.
  if (value >= low && value <= high) return true;
  postMessage(env, kIllegalArgument, message);
  return false;
}
// The overload for modes and types. The bounds must be of the same type as the value: a float
// value with integer bounds matches neither overload better and does not compile.
bool within(JRIEnv* env, int32_t value, int32_t low, int32_t high, uint32_t message) {
  if (value >= low && value <= high) return true;
  postMessage(env, kIllegalArgument, message);
  return false;
}
bool notNegative(JRIEnv* env, float value) {
  // There is no upper limit, so even infinity passes, and so does -0.0f, which compares equal to
  // 0. A NaN fails the comparison and is refused.
  if (value >= 0.0f) return true;
  postMessage(env, kIllegalArgument, kNotNegative);
  return false;
}
bool nonZeroScale(JRIEnv* env, float x, float y) {
  // One zero component is enough to refuse the pair: (2, 0) is refused, while (2, -1) passes
  // because negative scales are allowed. A -0.0f counts as zero.
  if (x != 0.0f && y != 0.0f) return true;
  postMessage(env, kIllegalArgument, kZeroScale);
  return false;
}

// A two-component vector argument (offsets and scales; z is ignored). A
// null vector is refused with 111; a getter that threw leaves its own
// exception for the script.
bool vector2(JRIEnv* env, jref vector, float& x, float& y) {
  Vec3 v;
  // x and y are written only on success. After false they still hold what the caller put there, so
  // the caller must return without using them.
  if (!vectorArgument(env, vector, v)) return false;
  x = v.x;
  y = v.y;
  return true;
}

// The natives pass lambdas that capture their arguments by reference, which relies on the work
// being over when this returns. Checks that can refuse a value come before the call. setMap does
// not use this helper, because its setter can fail and the redraw must then be left out.
template <typename Change>
void change(JRIEnv* env, jref self, Change&& work) {
  changeAs<Material>(env, self, work);
}

// R stands first so that a caller can name it, as in read<float>, and leave the type of the lambda
// to be deduced.
template <typename R, typename Read>
R read(JRIEnv* env, jref self, Read&& reader) {
  return readAs<Material, R>(env, self, reader);
}

// Gives Java exactly 1 or 0. The setters go the other way with on != 0, so any value but 0 counts
// as true.
NPBool npBool(bool b) { return b ? 1 : 0; }

// A two-component value as a vector with z = 0; null when the wrapper names
// no material.
template <typename Read>
jref vectorOf(JRIEnv* env, jref self, Read&& reader) {
  float x = 0.0f;
  float y = 0.0f;
  // The reader only copies two floats out. The Java vector is created after the callback has
  // returned, so no call into Java is made from inside the work on the material.
  if (!withObjectAs<Material>(env, self, [&](Material& m) { reader(m, x, y); })) return nullptr;
  return newVector(env, x, y, 0.0f);
}

using MapRead = Image* (Material::*)() const;
using MapWrite = bool (Material::*)(Image*);

// The member pointer picks the map, so one body serves the colour, opacity, reflection and bump
// getters.
jref mapOf(JRIEnv* env, jref self, MapRead map) {
  Handout image;
  // The engine's pointer is used only inside the callback, where the material is known to be live;
  // what leaves it is a handout. If the wrapper names no material, the callback does not run and
  // the handout stays as it was constructed.
  withObjectAs<Material>(env, self, [&](Material& m) { image = handoutOf((m.*map)()); });
  return handOver(env, image);
}

// Null clears the map. Anything else must be a live image of a map kind in
// the material's world: a text image, an image of another world, a gone one
// or a script's own IImage is refused with 106 and the map stays.
void setMap(JRIEnv* env, jref self, jref image, MapWrite setter) {
  // The Java field is read here, on the calling thread, because env belongs to that thread and the
  // callback may run on another. An object that is not a KWMObject gives handle 0, which leads to
  // no image.
  const uint32_t handle = image ? handleOf(env, image) : 0;
  // The callback only records a refusal. The exception is posted at the end, through env, once the
  // work on the material is over.
  Rejection rejection;
  withObjectAs<Material>(env, self, [&](Material& m) {
    Image* chosen = nullptr;
    // The test is on the reference and not on the handle. A script's own image has handle 0 as
    // well; testing the handle would treat it like null and clear the map instead of refusing it.
    if (image) {
      // Looking the handle up in the material's own world keeps a material from holding an image
      // that belongs to, and may vanish with, another world.
      chosen = objectInWorldAs<Image>(handle, *m.world());
      // The null test must come first, since kind() is called on the result. The kind test is what
      // turns away a text image, which is an Image too.
      if (!chosen || !kwm::scene::isMapImageKind(chosen->kind())) {
        rejection.set(kIllegalArgument, kNotAMapImage);
        return;
      }
    }
    // For a null argument, chosen is still null here and the setter clears the map. The setter can
    // also refuse an image by itself; that gives the same message, and no redraw is asked for.
    if (!(m.*setter)(chosen)) {
      rejection.set(kIllegalArgument, kNotAMapImage);
      return;
    }
    // Reached only after the setter has accepted, so a refused image causes no redraw.
    requestRedraw(m);
  });
  // If the wrapper names no live material, the callback never ran and nothing was recorded, so the
  // call ends without an exception even for an unsuitable image.
  rejection.post(env);
}

}  // namespace

extern "C" {

// --- Colours ---

int32_t native_com_talvora_kwm22_Material_getDiffuseColor(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return intFromColour(m.diffuseColor()); });
}
void native_com_talvora_kwm22_Material_setDiffuseColor(JRIEnv* env, jref self, int32_t colour) {
  // Colours have no check: any 32-bit value is handed to colourFromInt. The other colour setters
  // work the same way, and the getters convert back with intFromColour.
  change(env, self, [&](Material& m) { m.setDiffuseColor(colourFromInt(colour)); });
}
int32_t native_com_talvora_kwm22_Material_getAmbientColor(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return intFromColour(m.ambientColor()); });
}
void native_com_talvora_kwm22_Material_setAmbientColor(JRIEnv* env, jref self, int32_t colour) {
  change(env, self, [&](Material& m) { m.setAmbientColor(colourFromInt(colour)); });
}
int32_t native_com_talvora_kwm22_Material_getSpecularColor(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return intFromColour(m.specularColor()); });
}
void native_com_talvora_kwm22_Material_setSpecularColor(JRIEnv* env, jref self, int32_t colour) {
  change(env, self, [&](Material& m) { m.setSpecularColor(colourFromInt(colour)); });
}
int32_t native_com_talvora_kwm22_Material_getColSilhouetteEdge(JRIEnv* env, jref self) {
  // The three edge colours put Col first in their Java names, while the engine's names end in
  // Color. The thicknesses of the same edges are set by the natives at the end.
  return read<int32_t>(env, self, [](Material& m) { return intFromColour(m.silhouetteEdgeColor()); });
}
void native_com_talvora_kwm22_Material_setColSilhouetteEdge(JRIEnv* env, jref self, int32_t colour) {
  change(env, self, [&](Material& m) { m.setSilhouetteEdgeColor(colourFromInt(colour)); });
}
int32_t native_com_talvora_kwm22_Material_getColBoundaryEdge(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return intFromColour(m.boundaryEdgeColor()); });
}
void native_com_talvora_kwm22_Material_setColBoundaryEdge(JRIEnv* env, jref self, int32_t colour) {
  change(env, self, [&](Material& m) { m.setBoundaryEdgeColor(colourFromInt(colour)); });
}
int32_t native_com_talvora_kwm22_Material_getColSharpEdge(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return intFromColour(m.sharpEdgeColor()); });
}
void native_com_talvora_kwm22_Material_setColSharpEdge(JRIEnv* env, jref self, int32_t colour) {
  change(env, self, [&](Material& m) { m.setSharpEdgeColor(colourFromInt(colour)); });
}

// --- Shininess, opacity and the other levels ---

float native_com_talvora_kwm22_Material_getShininess(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.shininess(); });
}
void native_com_talvora_kwm22_Material_setShininess(JRIEnv* env, jref self, float value) {
  // Stored at most 1 (the engine's clamp), with its specular power.
  if (!notNegative(env, value)) return;
  // A value of 2.5 passes the check, is stored as 1 and reads back as 1. A value of -0.5 is
  // refused with 103 and the old shininess stays.
  change(env, self, [&](Material& m) { m.setShininess(value); });
}
float native_com_talvora_kwm22_Material_getShininessStrength(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.shininessStrength(); });
}
void native_com_talvora_kwm22_Material_setShininessStrength(JRIEnv* env, jref self, float value) {
  // Only negative values and NaN are refused here, unlike the map strengths below, which must also
  // be at most 1.
  if (!notNegative(env, value)) return;
  change(env, self, [&](Material& m) { m.setShininessStrength(value); });
}
float native_com_talvora_kwm22_Material_getOpacity(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.opacity(); });
}
void native_com_talvora_kwm22_Material_setOpacity(JRIEnv* env, jref self, float value) {
  // The check needs no material, so a bad value throws even when the wrapper names a material that
  // has gone. The early return leaves the stored opacity as it was.
  if (!within(env, value, 0.0f, 1.0f, kUnitRange)) return;
  change(env, self, [&](Material& m) { m.setOpacity(value); });
}
float native_com_talvora_kwm22_Material_getOpacityFalloff(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.opacityFalloff(); });
}
void native_com_talvora_kwm22_Material_setOpacityFalloff(JRIEnv* env, jref self, float value) {
  // The falloff has a sign, hence its own range and message: -0.5 is accepted here but would be
  // refused as an opacity.
  if (!within(env, value, -1.0f, 1.0f, kSignedUnitRange)) return;
  change(env, self, [&](Material& m) { m.setOpacityFalloff(value); });
}
float native_com_talvora_kwm22_Material_getFilterLevel(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.filterLevel(); });
}
void native_com_talvora_kwm22_Material_setFilterLevel(JRIEnv* env, jref self, float value) {
  // A level from 0 to 1, separate from the on/off filters and filtering flags of the maps further
  // down.
  if (!within(env, value, 0.0f, 1.0f, kUnitRange)) return;
  change(env, self, [&](Material& m) { m.setFilterLevel(value); });
}
float native_com_talvora_kwm22_Material_getSelfIllumination(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.selfIllumination(); });
}
void native_com_talvora_kwm22_Material_setSelfIllumination(JRIEnv* env, jref self, float value) {
  if (!within(env, value, 0.0f, 1.0f, kUnitRange)) return;
  change(env, self, [&](Material& m) { m.setSelfIllumination(value); });
}

// --- Maps ---

jref native_com_talvora_kwm22_Material_getColorMap(JRIEnv* env, jref self) {
  // Only a const member without arguments that returns Image* fits MapRead, so a getter of another
  // shape would fail to compile here.
  return mapOf(env, self, &Material::colorMap);
}
void native_com_talvora_kwm22_Material_setColorMap(JRIEnv* env, jref self, jref image) {
  // The four map setters differ only in the member they pass, so the rules in setMap hold for each
  // of them and a change there reaches all four.
  setMap(env, self, image, &Material::setColorMap);
}
jref native_com_talvora_kwm22_Material_getOpacityMap(JRIEnv* env, jref self) {
  return mapOf(env, self, &Material::opacityMap);
}
void native_com_talvora_kwm22_Material_setOpacityMap(JRIEnv* env, jref self, jref image) {
  setMap(env, self, image, &Material::setOpacityMap);
}
jref native_com_talvora_kwm22_Material_getReflectionMap(JRIEnv* env, jref self) {
  return mapOf(env, self, &Material::reflectionMap);
}
void native_com_talvora_kwm22_Material_setReflectionMap(JRIEnv* env, jref self, jref image) {
  setMap(env, self, image, &Material::setReflectionMap);
}
jref native_com_talvora_kwm22_Material_getBumpMap(JRIEnv* env, jref self) {
  return mapOf(env, self, &Material::bumpMap);
}
void native_com_talvora_kwm22_Material_setBumpMap(JRIEnv* env, jref self, jref image) {
  setMap(env, self, image, &Material::setBumpMap);
}

float native_com_talvora_kwm22_Material_getColorMapStrength(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.colorMapStrength(); });
}
void native_com_talvora_kwm22_Material_setColorMapStrength(JRIEnv* env, jref self, float value) {
  // The strength is set without looking at whether the material has a map, so a script may set the
  // two in either order.
  if (!within(env, value, 0.0f, 1.0f, kUnitRange)) return;
  change(env, self, [&](Material& m) { m.setColorMapStrength(value); });
}
float native_com_talvora_kwm22_Material_getOpacityMapStrength(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.opacityMapStrength(); });
}
void native_com_talvora_kwm22_Material_setOpacityMapStrength(JRIEnv* env, jref self, float value) {
  if (!within(env, value, 0.0f, 1.0f, kUnitRange)) return;
  change(env, self, [&](Material& m) { m.setOpacityMapStrength(value); });
}
float native_com_talvora_kwm22_Material_getReflectionMapStrength(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.reflectionMapStrength(); });
}
void native_com_talvora_kwm22_Material_setReflectionMapStrength(JRIEnv* env, jref self, float value) {
  if (!within(env, value, 0.0f, 1.0f, kUnitRange)) return;
  change(env, self, [&](Material& m) { m.setReflectionMapStrength(value); });
}
float native_com_talvora_kwm22_Material_getBumpMapStrength(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.bumpMapStrength(); });
}
void native_com_talvora_kwm22_Material_setBumpMapStrength(JRIEnv* env, jref self, float value) {
  if (!within(env, value, 0.0f, 1.0f, kUnitRange)) return;
  change(env, self, [&](Material& m) { m.setBumpMapStrength(value); });
}

int32_t native_com_talvora_kwm22_Material_getColorMapMode(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return m.colorMapMode(); });
}
void native_com_talvora_kwm22_Material_setColorMapMode(JRIEnv* env, jref self, int32_t mode) {
  // The integer overload is chosen here. Modes 0, 1, 2 and 3 pass; -1 and 4 are refused with 101
  // and the old mode stays.
  if (!within(env, mode, 0, 3, kInvalidArgument)) return;
  change(env, self, [&](Material& m) { m.setColorMapMode(mode); });
}
int32_t native_com_talvora_kwm22_Material_getReflectionMapMode(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return m.reflectionMapMode(); });
}
void native_com_talvora_kwm22_Material_setReflectionMapMode(JRIEnv* env, jref self, int32_t mode) {
  // Same range and message as the colour map's mode, but stored separately.
  if (!within(env, mode, 0, 3, kInvalidArgument)) return;
  change(env, self, [&](Material& m) { m.setReflectionMapMode(mode); });
}
NPBool native_com_talvora_kwm22_Material_getOpacityMapAlphaChannel(JRIEnv* env, jref self) {
  return read<NPBool>(env, self, [](Material& m) { return npBool(m.opacityFromAlpha()); });
}
void native_com_talvora_kwm22_Material_setOpacityMapAlphaChannel(JRIEnv* env, jref self, NPBool on) {
  // The comparison turns any value but 0 into true, so the getter answers 1 even if 2 was passed.
  change(env, self, [&](Material& m) { m.setOpacityFromAlpha(on != 0); });
}

// --- Filtering ---

NPBool native_com_talvora_kwm22_Material_getColorMapFilter(JRIEnv* env, jref self) {
  return read<NPBool>(env, self, [](Material& m) { return npBool(m.colorMapFilter()); });
}
void native_com_talvora_kwm22_Material_setColorMapFilter(JRIEnv* env, jref self, NPBool on) {
  change(env, self, [&](Material& m) { m.setColorMapFilter(on != 0); });
}
int32_t native_com_talvora_kwm22_Material_getColorMapFilteringFlags(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return m.colorMapFilteringFlags(); });
}
void native_com_talvora_kwm22_Material_setColorMapFilteringFlags(JRIEnv* env, jref self, int32_t flags) {
  // The flags go to the engine as given; no bit is checked or masked here.
  change(env, self, [&](Material& m) { m.setColorMapFilteringFlags(flags); });
}
NPBool native_com_talvora_kwm22_Material_getReflectionMapFilter(JRIEnv* env, jref self) {
  return read<NPBool>(env, self, [](Material& m) { return npBool(m.reflectionMapFilter()); });
}
void native_com_talvora_kwm22_Material_setReflectionMapFilter(JRIEnv* env, jref self, NPBool on) {
  change(env, self, [&](Material& m) { m.setReflectionMapFilter(on != 0); });
}
int32_t native_com_talvora_kwm22_Material_getReflectionMapFilteringFlags(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return m.reflectionMapFilteringFlags(); });
}
void native_com_talvora_kwm22_Material_setReflectionMapFilteringFlags(JRIEnv* env, jref self, int32_t flags) {
  // Passed on unchecked, like the flags of the colour map.
  change(env, self, [&](Material& m) { m.setReflectionMapFilteringFlags(flags); });
}

// --- Texture coordinates ---

int32_t native_com_talvora_kwm22_Material_getTexCoordMode(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return m.texCoordMode(); });
}
void native_com_talvora_kwm22_Material_setTexCoordMode(JRIEnv* env, jref self, int32_t mode) {
  // Refused with 107, not with the 101 of the map modes, and the range ends at 2, not 3.
  if (!within(env, mode, 0, 2, kZeroToTwo)) return;
  change(env, self, [&](Material& m) { m.setTexCoordMode(mode); });
}

jref native_com_talvora_kwm22_Material_getOffset(JRIEnv* env, jref self) {
  // Both components are read in one callback, so they come from the same state of the material and
  // not from either side of a change.
  return vectorOf(env, self, [](Material& m, float& x, float& y) {
    x = m.colorTransform().offsetX;
    y = m.colorTransform().offsetY;
  });
}
void native_com_talvora_kwm22_Material_setOffset(JRIEnv* env, jref self, jref offset) {
  float x = 0.0f;
  float y = 0.0f;
  // The vector is read before the material is touched, since reading it can call a getter in Java
  // that throws. Zero and negative offsets are accepted.
  if (!vector2(env, offset, x, y)) return;
  change(env, self, [&](Material& m) { m.setOffset(x, y); });
}
void native_com_talvora_kwm22_Material_setOffsetXY(JRIEnv* env, jref self, float x, float y) {
  // Ends in the same engine setter as setOffset, but with no vector there is nothing that could be
  // refused.
  change(env, self, [&](Material& m) { m.setOffset(x, y); });
}
jref native_com_talvora_kwm22_Material_getScale(JRIEnv* env, jref self) {
  return vectorOf(env, self, [](Material& m, float& x, float& y) {
    x = m.colorTransform().scaleX;
    y = m.colorTransform().scaleY;
  });
}
void native_com_talvora_kwm22_Material_setScale(JRIEnv* env, jref self, jref scale) {
  float x = 0.0f;
  float y = 0.0f;
  // The order matters. After a null vector x and y are still 0, so running nonZeroScale as well
  // would post the zero scale message on top of the first exception; the short circuit prevents
  // that.
  if (!vector2(env, scale, x, y) || !nonZeroScale(env, x, y)) return;
  change(env, self, [&](Material& m) { m.setScale(x, y); });
}
void native_com_talvora_kwm22_Material_setScaleXY(JRIEnv* env, jref self, float x, float y) {
  // This entry does not pass through setScale, so it needs its own check to keep a zero scale from
  // reaching the engine.
  if (!nonZeroScale(env, x, y)) return;
  change(env, self, [&](Material& m) { m.setScale(x, y); });
}
float native_com_talvora_kwm22_Material_getAngle(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.colorTransform().angle; });
}
void native_com_talvora_kwm22_Material_setAngle(JRIEnv* env, jref self, float degrees) {
  // The angle is neither limited nor wrapped here: 370 is passed on as 370.
  change(env, self, [&](Material& m) { m.setAngle(degrees); });
}

jref native_com_talvora_kwm22_Material_getRefOffset(JRIEnv* env, jref self) {
  // From here on the natives work on the reflection map's transform, which is kept apart from the
  // colour map's.
  return vectorOf(env, self, [](Material& m, float& x, float& y) {
    x = m.reflectionTransform().offsetX;
    y = m.reflectionTransform().offsetY;
  });
}
void native_com_talvora_kwm22_Material_setRefOffset(JRIEnv* env, jref self, jref offset) {
  float x = 0.0f;
  float y = 0.0f;
  if (!vector2(env, offset, x, y)) return;
  change(env, self, [&](Material& m) { m.setReflectionOffset(x, y); });
}
void native_com_talvora_kwm22_Material_setRefOffsetXY(JRIEnv* env, jref self, float x, float y) {
  change(env, self, [&](Material& m) { m.setReflectionOffset(x, y); });
}
jref native_com_talvora_kwm22_Material_getRefScale(JRIEnv* env, jref self) {
  return vectorOf(env, self, [](Material& m, float& x, float& y) {
    x = m.reflectionTransform().scaleX;
    y = m.reflectionTransform().scaleY;
  });
}
void native_com_talvora_kwm22_Material_setRefScale(JRIEnv* env, jref self, jref scale) {
  float x = 0.0f;
  float y = 0.0f;
  // As in setScale, the zero test may run only once the vector has been read.
  if (!vector2(env, scale, x, y) || !nonZeroScale(env, x, y)) return;
  change(env, self, [&](Material& m) { m.setReflectionScale(x, y); });
}
void native_com_talvora_kwm22_Material_setRefScaleXY(JRIEnv* env, jref self, float x, float y) {
  // The same rule as for the colour map: (0, 1) is refused with 108 and the old reflection scale
  // stays.
  if (!nonZeroScale(env, x, y)) return;
  change(env, self, [&](Material& m) { m.setReflectionScale(x, y); });
}
float native_com_talvora_kwm22_Material_getRefAngle(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.reflectionTransform().angle; });
}
void native_com_talvora_kwm22_Material_setRefAngle(JRIEnv* env, jref self, float degrees) {
  change(env, self, [&](Material& m) { m.setReflectionAngle(degrees); });
}

// --- Shading and transparency ---

int32_t native_com_talvora_kwm22_Material_getShader(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return m.shader(); });
}
void native_com_talvora_kwm22_Material_setShader(JRIEnv* env, jref self, int32_t shader) {
  // The number goes to the engine as given, with no range check at this level.
  change(env, self, [&](Material& m) { m.setShader(shader); });
}
int32_t native_com_talvora_kwm22_Material_getTransparencyType(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return m.transparencyType(); });
}
void native_com_talvora_kwm22_Material_setTransparencyType(JRIEnv* env, jref self, int32_t type) {
  // Types 0, 1 and 2 pass. Another value is refused with 101 before the material is looked up.
  if (!within(env, type, 0, 2, kInvalidArgument)) return;
  change(env, self, [&](Material& m) { m.setTransparencyType(type); });
}
NPBool native_com_talvora_kwm22_Material_getDoubleSided(JRIEnv* env, jref self) {
  return read<NPBool>(env, self, [](Material& m) { return npBool(m.doubleSided()); });
}
void native_com_talvora_kwm22_Material_setDoubleSided(JRIEnv* env, jref self, NPBool on) {
  change(env, self, [&](Material& m) { m.setDoubleSided(on != 0); });
}

// --- Edges. The thickness setters keep the argument's low 8 bits. ---

int32_t native_com_talvora_kwm22_Material_getSilhouetteEdgeThickness(JRIEnv* env, jref self) {
  // The braces allow only a conversion that cannot lose a value, so this stops compiling if the
  // engine's thickness type ever becomes wider than int32_t can hold.
  return read<int32_t>(env, self, [](Material& m) { return int32_t{m.silhouetteEdgeThickness()}; });
}
void native_com_talvora_kwm22_Material_setSilhouetteEdgeThickness(JRIEnv* env, jref self, int32_t t) {
  // No value is refused, but large ones wrap: 300 is stored as 44 (300 - 256), and 256 as 0.
  change(env, self, [&](Material& m) { m.setSilhouetteEdgeThickness(t); });
}
int32_t native_com_talvora_kwm22_Material_getBoundaryEdgeThickness(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return int32_t{m.boundaryEdgeThickness()}; });
}
void native_com_talvora_kwm22_Material_setBoundaryEdgeThickness(JRIEnv* env, jref self, int32_t t) {
  change(env, self, [&](Material& m) { m.setBoundaryEdgeThickness(t); });
}
int32_t native_com_talvora_kwm22_Material_getSharpEdgeThickness(JRIEnv* env, jref self) {
  return read<int32_t>(env, self, [](Material& m) { return int32_t{m.sharpEdgeThickness()}; });
}
void native_com_talvora_kwm22_Material_setSharpEdgeThickness(JRIEnv* env, jref self, int32_t t) {
  change(env, self, [&](Material& m) { m.setSharpEdgeThickness(t); });
}
float native_com_talvora_kwm22_Material_getSharpEdgeCreaseAngle(JRIEnv* env, jref self) {
  return read<float>(env, self, [](Material& m) { return m.sharpEdgeCreaseAngle(); });
}
void native_com_talvora_kwm22_Material_setSharpEdgeCreaseAngle(JRIEnv* env, jref self, float degrees) {
  // Passed on without a range check, like the texture angles.
  change(env, self, [&](Material& m) { m.setSharpEdgeCreaseAngle(degrees); });
}

}  // extern "C"
