/*
 * Holds a surface's colours, maps, edge settings and two texture matrices, and counts changes so
 * that users of the material can see what is out of date. Setters limit values where a range
 * applies and raise the counters that belong to the field. The matrices are derived from the
 * texture offsets, scales and angles, and are rebuilt when one of these is set. Reading goes
 * mostly through the setters but stores the texture transforms directly, and so rebuilds both
 * matrices at the end.
 */
#include "scene/material.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"

namespace kwm::scene {
namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The tests are exact, so only an untouched transform takes the short way to an identity matrix.
bool isNeutral(const TextureTransform& t) {
  return t.offsetX == 0.0f && t.offsetY == 0.0f && t.scaleX == 1.0f && t.scaleY == 1.0f && t.angle == 0.0f;
}

// Shifts the texture's middle to the origin, rotates, scales and shifts back. With scale 2 and
// nothing else, x = 1 goes to 0.5, then 1, then 1.5. The offset is subtracted before scaling and
// is scaled too: 0.25 at scale 2 shifts the result by 0.5.
Matrix4 buildTextureMatrix(const TextureTransform& t, Vec3 axis, float degrees, Vec3 scale) {
  if (isNeutral(t)) return {};
  Matrix4 m = Matrix4::translation({-0.5f - t.offsetX, -0.5f - t.offsetY, -0.5f});
  if (degrees != 0.0f) m = m * Matrix4::rotation(axis, degrees * kRadiansPerDegree);
  if (t.scaleX != 1.0f || t.scaleY != 1.0f) m = m * Matrix4::scale(scale);
  return m * Matrix4::translation({0.5f, 0.5f, 0.5f});
}

// The flags byte of the payload.
constexpr uint8_t kDoubleSidedBit = 1;
constexpr uint8_t kColorFilterBit = 2;
constexpr uint8_t kReflectionFilterBit = 4;
// Bits 0 to 2 are the switches above, bits 3 to 5 the shader and bits 6 and 7 the transparency
// type. Double-sided with shader 3 and transparency type 1 gives 1 + 24 + 64 = 89.
constexpr int kShaderShift = 3;
constexpr int kTransparencyShift = 6;

// Gives null for no object, for one that is not an image and for an image of another kind. The map
// setters then empty the slot instead of refusing the call.
Image* mapImage(WorldObject* object) {
  auto* image = dynamic_cast<Image*>(object);
  return image && isMapImageKind(image->kind()) ? image : nullptr;
}

}  // namespace

// The mode chooses the rotation axis and the coordinates that the two scales act on. Scales of 2
// and 3 become (1,2,3) in mode 1, (3,1,2) in mode 2 and (2,3,1) in any other mode.
Matrix4 colorTextureMatrix(const TextureTransform& t, int32_t coordinateMode) {
  switch (coordinateMode) {
    case 1: return buildTextureMatrix(t, {1, 0, 0}, t.angle, {1, t.scaleX, t.scaleY});
    case 2: return buildTextureMatrix(t, {0, 1, 0}, t.angle, {t.scaleY, 1, t.scaleX});
    default: return buildTextureMatrix(t, {0, 0, 1}, t.angle, {t.scaleX, t.scaleY, 1});
  }
}

// Turns against the direction of the colour matrix for the same angle, and has no coordinate mode.
Matrix4 reflectionTextureMatrix(const TextureTransform& t) {
  return buildTextureMatrix(t, {0, 0, 1}, -t.angle, {t.scaleX, t.scaleY, 1});
}

void Material::setDiffuseColor(const ColorRGB& c) {
  diffuse_ = c;
  ++colorChanges_;
  ++changes_;
}

void Material::setAmbientColor(const ColorRGB& c) {
  ambient_ = c;
  ++colorChanges_;
  ++changes_;
}

// Specular has a counter of its own; the general and colour counters stay as they are.
void Material::setSpecularColor(const ColorRGB& c) {
  specular_ = c;
  ++specularChanges_;
}

// The power is 2 to ten times the limited shininess: 0 gives 1, 0.5 gives 32 and 1 gives 1024.
// Both fields must change together.
void Material::setShininess(float s) {
  shininess_ = clamp01(s);
  specularPower_ = std::exp2(10.0f * shininess_);
}

// Only the lower end is limited, so strengths above 1 are kept.
void Material::setShininessStrength(float s) { shininessStrength_ = std::max(s, 0.0f); }

void Material::setOpacity(float o) {
  opacity_ = clamp01(o);
  ++changes_;
}

// Unlike the other limited values here, the falloff is signed and runs from -1 to 1.
void Material::setOpacityFalloff(float f) { opacityFalloff_ = std::clamp(f, -1.0f, 1.0f); }

void Material::setFilterLevel(float f) {
  filterLevel_ = clamp01(f);
  ++changes_;
}

void Material::setSelfIllumination(float s) { selfIllumination_ = clamp01(s); }

// Null empties the slot. An image of an unsuitable kind is refused, and the present map stays. The
// other map setters follow the same rule.
bool Material::setColorMap(Image* image) {
  if (image && !isMapImageKind(image->kind())) return false;
  colorMap_ = ObjectRef<Image>(image);
  ++changes_;
  return true;
}

bool Material::setOpacityMap(Image* image) {
  if (image && !isMapImageKind(image->kind())) return false;
  opacityMap_ = ObjectRef<Image>(image);
  ++changes_;
  return true;
}

// Unlike the other three map setters, this one leaves changes_ alone.
bool Material::setReflectionMap(Image* image) {
  if (image && !isMapImageKind(image->kind())) return false;
  reflectionMap_ = ObjectRef<Image>(image);
  return true;
}

bool Material::setBumpMap(Image* image) {
  if (image && !isMapImageKind(image->kind())) return false;
  bumpMap_ = ObjectRef<Image>(image);
  ++changes_;
  return true;
}

void Material::setColorMapStrength(float s) {
  colorMapStrength_ = clamp01(s);
  ++changes_;
}

void Material::setOpacityMapStrength(float s) {
  opacityMapStrength_ = clamp01(s);
  ++changes_;
}

void Material::setOpacityFromAlpha(bool b) {
  opacityFromAlpha_ = b;
  ++changes_;
}

void Material::setReflectionMapStrength(float s) { reflectionMapStrength_ = clamp01(s); }

// The mode takes part in the colour matrix, so the matrix has to be rebuilt. The reflection matrix
// does not depend on it.
void Material::setTexCoordMode(int32_t m) {
  texCoordMode_ = m;
  rebuildColorMatrix();
}

void Material::setOffset(float x, float y) {
  colorTransform_.offsetX = x;
  colorTransform_.offsetY = y;
  rebuildColorMatrix();
}

void Material::setScale(float x, float y) {
  colorTransform_.scaleX = x;
  colorTransform_.scaleY = y;
  rebuildColorMatrix();
}

void Material::setAngle(float degrees) {
  colorTransform_.angle = degrees;
  rebuildColorMatrix();
}

void Material::setReflectionOffset(float x, float y) {
  reflectionTransform_.offsetX = x;
  reflectionTransform_.offsetY = y;
  rebuildReflectionMatrix();
}

void Material::setReflectionScale(float x, float y) {
  reflectionTransform_.scaleX = x;
  reflectionTransform_.scaleY = y;
  rebuildReflectionMatrix();
}

void Material::setReflectionAngle(float degrees) {
  reflectionTransform_.angle = degrees;
  rebuildReflectionMatrix();
}

void Material::setShader(int32_t s) {
  shader_ = s;
  if (s == 3) ++changes_;
}

void Material::setSilhouetteEdgeColor(const ColorRGB& c) {
  silhouetteColor_ = c;
  ++colorChanges_;
}

void Material::setBoundaryEdgeColor(const ColorRGB& c) {
  boundaryColor_ = c;
  ++colorChanges_;
}

void Material::setSharpEdgeColor(const ColorRGB& c) {
  sharpColor_ = c;
  ++colorChanges_;
}

// Keeps the low byte only, and compares after the cut. Going from 0 to 2 raises the counter and
// going from 1 to 3 does not; 256 is stored as 0 and so counts as off.
void Material::storeThickness(uint8_t& field, int32_t t) {
  const auto value = static_cast<uint8_t>(static_cast<uint32_t>(t) & 0xFFu);
  // Only switching an edge kind on or off changes which edges are collected.
  if ((field == 0) != (value == 0)) ++edgeChanges_;
  field = value;
}

void Material::setSilhouetteEdgeThickness(int32_t t) { storeThickness(silhouetteThickness_, t); }
void Material::setBoundaryEdgeThickness(int32_t t) { storeThickness(boundaryThickness_, t); }
void Material::setSharpEdgeThickness(int32_t t) { storeThickness(sharpThickness_, t); }

// The counter is raised before the new angle is stored, since the comparison needs the old one.
// Setting the same angle again has no effect.
void Material::setSharpEdgeCreaseAngle(float degrees) {
  if (degrees != creaseAngle_) ++edgeChanges_;
  creaseAngle_ = degrees;
}

// Colour, reflection and opacity maps share one stale flag, while the bump map has its own. An
// image used both as colour and as bump map sets both flags and raises changes_ twice.
void Material::imagePixelsChanged(const Image& image) {
  if (colorMap_.get() == &image || reflectionMap_.get() == &image || opacityMap_.get() == &image) {
    textureStale_ = true;
    ++changes_;
  }
  if (bumpMap_.get() == &image) {
    bumpTextureStale_ = true;
    ++changes_;
  }
}

void Material::rebuildColorMatrix() { colorMatrix_ = scene::colorTextureMatrix(colorTransform_, texCoordMode_); }

void Material::rebuildReflectionMatrix() { reflectionMatrix_ = scene::reflectionTextureMatrix(reflectionTransform_); }

// Drops the image references only; strengths, modes and transforms keep their values.
void Material::detach() {
  colorMap_.reset();
  opacityMap_.reset();
  reflectionMap_.reset();
  bumpMap_.reset();
}

bool Material::readPayload(PayloadReader& in, ObjectRefs& refs) {
  // Fields are read into locals holding the current values, so a cut leaves
  // the rest as they were; the setters then apply the engine's rules.
  ColorRGB c = diffuse_;
  if (in.readRgb(c)) setDiffuseColor(c);
  c = ambient_;
  if (in.readRgb(c)) setAmbientColor(c);
  c = specular_;
  if (in.readRgb(c)) setSpecularColor(c);
  float f = shininess_;
  if (in.readFloat32(f)) setShininess(f);
  f = shininessStrength_;
  if (in.readFloat32(f)) setShininessStrength(f);
  f = opacity_;
  if (in.readFloat32(f)) setOpacity(f);
  f = opacityFalloff_;
  if (in.readFloat32(f)) setOpacityFalloff(f);
  f = filterLevel_;
  if (in.readFloat32(f)) setFilterLevel(f);
  f = selfIllumination_;
  if (in.readFloat32(f)) setSelfIllumination(f);

  uint8_t flags = 0;
  if (in.readUint8(flags)) {
    setDoubleSided((flags & kDoubleSidedBit) != 0);
    setColorMapFilter((flags & kColorFilterBit) != 0);
    setReflectionMapFilter((flags & kReflectionFilterBit) != 0);
    // The masks limit the shader to 0 to 7 and the transparency type to 0 to 3. For a byte of 89,
    // 89 >> 3 is 11 and & 7 leaves 3, while 89 >> 6 is 1.
    setShader((flags >> kShaderShift) & 7);
    setTransparencyType((flags >> kTransparencyShift) & 3);
  }

  // Which optional fields follow depends on the refs as written, not on
  // whether they name an acceptable image.
  int32_t colorRef = 0, reflectionRef = 0, bumpRef = 0, opacityRef = 0;
  in.readRef(colorRef);
  in.readRef(reflectionRef);
  in.readRef(bumpRef);
  in.readRef(opacityRef);
  // The four refs are applied together or not at all, so a cut among them leaves the present maps
  // in place.
  if (!in.failed()) {
    setColorMap(mapImage(refs.object(colorRef)));
    setReflectionMap(mapImage(refs.object(reflectionRef)));
    setBumpMap(mapImage(refs.object(bumpRef)));
    setOpacityMap(mapImage(refs.object(opacityRef)));
  }

  if (colorRef != 0) {
    f = colorMapStrength_;
    if (in.readFloat32(f)) setColorMapStrength(f);
  }
  if (bumpRef != 0) {
    f = bumpMapStrength_;
    if (in.readFloat32(f)) setBumpMapStrength(f);
  }
  if (opacityRef != 0) {
    f = opacityMapStrength_;
    if (in.readFloat32(f)) setOpacityMapStrength(f);
    bool alpha = opacityFromAlpha_;
    if (in.readBool(alpha)) setOpacityFromAlpha(alpha);
  }
  // Colour, bump and opacity maps share one transform, so this block appears once if at least one
  // of them has a ref. The reflection map has its own block.
  if (colorRef != 0 || bumpRef != 0 || opacityRef != 0) {
    uint8_t mode = 0;
    // Stored without the setter, as are the transform values below; the matrix is rebuilt once
    // after everything has been read.
    if (in.readUint8(mode)) texCoordMode_ = mode;
    in.readFloat32(colorTransform_.offsetX);
    in.readFloat32(colorTransform_.offsetY);
    in.readFloat32(colorTransform_.scaleX);
    in.readFloat32(colorTransform_.scaleY);
    in.readFloat32(colorTransform_.angle);
    if (in.readUint8(mode)) setColorMapMode(mode);
  }
  if (reflectionRef != 0) {
    f = reflectionMapStrength_;
    if (in.readFloat32(f)) setReflectionMapStrength(f);
    in.readFloat32(reflectionTransform_.offsetX);
    in.readFloat32(reflectionTransform_.offsetY);
    in.readFloat32(reflectionTransform_.scaleX);
    in.readFloat32(reflectionTransform_.scaleY);
    in.readFloat32(reflectionTransform_.angle);
    uint8_t mode = 0;
    if (in.readUint8(mode)) setReflectionMapMode(mode);
  }

  uint8_t thickness = 0;
  // Going through the setter lets the edge counter notice a kind being switched on or off.
  if (in.readUint8(thickness)) setSilhouetteEdgeThickness(thickness);
  if (in.readUint8(thickness)) setBoundaryEdgeThickness(thickness);
  if (in.readUint8(thickness)) setSharpEdgeThickness(thickness);
  c = silhouetteColor_;
  if (in.readRgb(c)) setSilhouetteEdgeColor(c);
  c = boundaryColor_;
  if (in.readRgb(c)) setBoundaryEdgeColor(c);
  c = sharpColor_;
  if (in.readRgb(c)) setSharpEdgeColor(c);
  f = creaseAngle_;
  if (in.readFloat32(f)) setSharpEdgeCreaseAngle(f);

  // The transforms were stored without their setters, so the matrices are out of date until here.
  // This also runs after a cut, to match the values that did arrive.
  rebuildColorMatrix();
  rebuildReflectionMatrix();
  // The setters have raised the counter by a number that depends on the payload, so it is put back
  // to a fixed start. The other counters keep what they gathered.
  changes_ = 1;
  return !in.failed();
}

// The order and the conditions must match readPayload(), since nothing in the output names a
// field.
void Material::writePayload(PayloadWriter& out, const RefNumbering& refs) const {
  out.writeRgb(diffuse_);
  out.writeRgb(ambient_);
  out.writeRgb(specular_);
  out.writeFloat32(shininess_);
  out.writeFloat32(shininessStrength_);
  out.writeFloat32(opacity_);
  out.writeFloat32(opacityFalloff_);
  out.writeFloat32(filterLevel_);
  out.writeFloat32(selfIllumination_);
  uint8_t flags = 0;
  if (doubleSided_) flags |= kDoubleSidedBit;
  if (colorMapFilter()) flags |= kColorFilterBit;
  if (reflectionMapFilter()) flags |= kReflectionFilterBit;
  // The masks keep a large value from spilling into neighbouring bits; a shader of 8 would be
  // written as 0.
  flags |= static_cast<uint8_t>((shader_ & 7) << kShaderShift);
  flags |= static_cast<uint8_t>((transparencyType_ & 3) << kTransparencyShift);
  out.writeUint8(flags);

  // A map the writer has not numbered is written as none, and so are its fields.
  const int32_t colorRef = refs.indexOf(colorMap_.get());
  const int32_t reflectionRef = refs.indexOf(reflectionMap_.get());
  const int32_t bumpRef = refs.indexOf(bumpMap_.get());
  const int32_t opacityRef = refs.indexOf(opacityMap_.get());
  out.writeRef(colorRef);
  out.writeRef(reflectionRef);
  out.writeRef(bumpRef);
  out.writeRef(opacityRef);
  // The reader decides by the same refs whether to expect these fields, so the test is on the
  // number written and not on the pointer.
  if (colorRef != 0) out.writeFloat32(colorMapStrength_);
  if (bumpRef != 0) out.writeFloat32(bumpMapStrength_);
  if (opacityRef != 0) {
    out.writeFloat32(opacityMapStrength_);
    out.writeBool(opacityFromAlpha_);
  }
  if (colorRef != 0 || bumpRef != 0 || opacityRef != 0) {
    out.writeUint8(static_cast<uint8_t>(texCoordMode_));
    out.writeFloat32(colorTransform_.offsetX);
    out.writeFloat32(colorTransform_.offsetY);
    out.writeFloat32(colorTransform_.scaleX);
    out.writeFloat32(colorTransform_.scaleY);
    out.writeFloat32(colorTransform_.angle);
    // The modes are written as single bytes, so only their low eight bits are kept.
    out.writeUint8(static_cast<uint8_t>(colorMapMode_));
  }
  if (reflectionRef != 0) {
    out.writeFloat32(reflectionMapStrength_);
    out.writeFloat32(reflectionTransform_.offsetX);
    out.writeFloat32(reflectionTransform_.offsetY);
    out.writeFloat32(reflectionTransform_.scaleX);
    out.writeFloat32(reflectionTransform_.scaleY);
    out.writeFloat32(reflectionTransform_.angle);
    out.writeUint8(static_cast<uint8_t>(reflectionMapMode_));
  }
  out.writeUint8(silhouetteThickness_);
  out.writeUint8(boundaryThickness_);
  out.writeUint8(sharpThickness_);
  out.writeRgb(silhouetteColor_);
  out.writeRgb(boundaryColor_);
  out.writeRgb(sharpColor_);
  out.writeFloat32(creaseAngle_);
}

// Assigns the members directly, so no limits are applied again and no counter is raised. A new
// field has to be added here by hand, together with anything derived from it.
void Material::copyFieldsTo(WorldObject& copy) const {
  WorldObject::copyFieldsTo(copy);
  auto& m = static_cast<Material&>(copy);
  // Counters and stale flags belong to the renderer's view of each object and
  // are not copied.
  m.diffuse_ = diffuse_;
  m.ambient_ = ambient_;
  m.specular_ = specular_;
  m.shininess_ = shininess_;
  // Derived from the shininess, and copied along because the setter that computes it is not
  // called.
  m.specularPower_ = specularPower_;
  m.shininessStrength_ = shininessStrength_;
  m.opacity_ = opacity_;
  m.opacityFalloff_ = opacityFalloff_;
  m.filterLevel_ = filterLevel_;
  m.selfIllumination_ = selfIllumination_;
  // The copy refers to the same images as the source; the pixels are not duplicated.
  m.colorMap_ = colorMap_;
  m.colorMapStrength_ = colorMapStrength_;
  m.colorMapMode_ = colorMapMode_;
  m.opacityMap_ = opacityMap_;
  m.opacityMapStrength_ = opacityMapStrength_;
  m.opacityFromAlpha_ = opacityFromAlpha_;
  m.reflectionMap_ = reflectionMap_;
  m.reflectionMapStrength_ = reflectionMapStrength_;
  m.reflectionMapMode_ = reflectionMapMode_;
  m.bumpMap_ = bumpMap_;
  m.bumpMapStrength_ = bumpMapStrength_;
  m.doubleSided_ = doubleSided_;
  m.texCoordMode_ = texCoordMode_;
  m.colorTransform_ = colorTransform_;
  m.reflectionTransform_ = reflectionTransform_;
  m.shader_ = shader_;
  m.colorFiltering_ = colorFiltering_;
  m.reflectionFiltering_ = reflectionFiltering_;
  m.transparencyType_ = transparencyType_;
  m.silhouetteColor_ = silhouetteColor_;
  m.boundaryColor_ = boundaryColor_;
  m.sharpColor_ = sharpColor_;
  m.silhouetteThickness_ = silhouetteThickness_;
  m.boundaryThickness_ = boundaryThickness_;
  m.sharpThickness_ = sharpThickness_;
  m.creaseAngle_ = creaseAngle_;
  // Copied with the transforms they come from, which spares the copy a rebuild.
  m.colorMatrix_ = colorMatrix_;
  m.reflectionMatrix_ = reflectionMatrix_;
  // Gives the copy the same starting count as a material that has just been read.
  m.changes_ = 1;
}

}  // namespace kwm::scene
