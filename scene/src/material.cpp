/*
 * Stores a surface's colours, maps, texture transforms and edge settings, and carries them between
 * objects and payloads. Setters clamp where a range applies, keep derived values (the specular
 * power and the two texture matrices) in step, and raise counters that tell what kind of thing has
 * changed. visitFields() sends most incoming values through those setters, stores the transforms
 * directly, and then rebuilds both matrices. copyFieldsTo() takes the derived values over as they
 * are.
 */
#include "scene/material.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::scene {
namespace {

constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool isNeutral(const TextureTransform& t) {
  return t.offsetX == 0.0f && t.offsetY == 0.0f && t.scaleX == 1.0f && t.scaleY == 1.0f && t.angle == 0.0f;
}

// Moves the texture centre to the origin, turns and scales there, and moves back, so the centre
// 0.5 stays fixed unless an offset is set. With scale 2 alone, 0.75 becomes 0.25, then 0.5, then
// 1.0; with offsetX 0.25 alone, 0.75 becomes 0 and then 0.5. The angle is a separate argument
// because the reflection matrix needs it negated.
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
// Above the three single bits lie three bits of shader and two of transparency type, which fill
// the byte.
constexpr int kShaderShift = 3;
constexpr int kTransparencyShift = 6;

// Turns any object that cannot be a map into null. The map setters refuse an image of the wrong
// kind and keep the former one, but accept null, so an unsuitable reference read from a payload
// clears the map.
Image* mapImage(WorldObject* object) {
  auto* image = dynamic_cast<Image*>(object);
  return image && isMapImageKind(image->kind()) ? image : nullptr;
}

}  // namespace

// The coordinate mode picks the axis the texture turns about, and the two scales go to the other
// two axes: in mode 1, about x, scaleX acts on y and scaleY on z. Any mode other than 1 and 2 uses
// the z axis.
Matrix4 colorTextureMatrix(const TextureTransform& t, int32_t coordinateMode) {
  switch (coordinateMode) {
    case 1:
      return buildTextureMatrix(t, {1, 0, 0}, t.angle, {1, t.scaleX, t.scaleY});
    case 2:
      return buildTextureMatrix(t, {0, 1, 0}, t.angle, {t.scaleY, 1, t.scaleX});
    default:
      return buildTextureMatrix(t, {0, 0, 1}, t.angle, {t.scaleX, t.scaleY, 1});
  }
}

Matrix4 reflectionTextureMatrix(const TextureTransform& t) {
  // The turn runs the other way here: an angle of 30 rotates by -30 degrees.
  return buildTextureMatrix(t, {0, 0, 1}, -t.angle, {t.scaleX, t.scaleY, 1});
}

// Colour setters count each call, even one that sets the present colour again.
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

void Material::setSpecularColor(const ColorRGB& c) {
  specular_ = c;
  ++specularChanges_;
}

void Material::setShininess(float s) {
  shininess_ = clamp01(s);
  // The power runs from 1 at shininess 0 over 32 at 0.5 to 1024 at 1; clamping first keeps it
  // within that span.
  specularPower_ = std::exp2(10.0f * shininess_);
}

void Material::setShininessStrength(float s) { shininessStrength_ = std::max(s, 0.0f); }

void Material::setOpacity(float o) {
  opacity_ = clamp01(o);
  ++changes_;
}

void Material::setOpacityFalloff(float f) { opacityFalloff_ = std::clamp(f, -1.0f, 1.0f); }

void Material::setFilterLevel(float f) {
  filterLevel_ = clamp01(f);
  ++changes_;
}

void Material::setSelfIllumination(float s) { selfIllumination_ = clamp01(s); }

bool Material::setColorMap(Image* image) {
  // Null passes the test and clears the map; a refused image returns false and leaves map and
  // counters untouched. The other three map setters follow the same rule.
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

void Material::setTexCoordMode(int32_t m) {
  // The mode chooses the rotation axis of the colour matrix, so the matrix is rebuilt although the
  // transform is unchanged.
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

void Material::storeThickness(uint8_t& field, int32_t t) {
  // Only the low byte is kept: 256 becomes 0 and so counts as switching the edge kind off, while
  // going from 3 to 5 raises no counter.
  const auto value = static_cast<uint8_t>(static_cast<uint32_t>(t) & 0xFFu);
  // Only switching an edge kind on or off changes which edges are collected.
  if ((field == 0) != (value == 0)) ++edgeChanges_;
  field = value;
}

void Material::setSilhouetteEdgeThickness(int32_t t) { storeThickness(silhouetteThickness_, t); }
void Material::setBoundaryEdgeThickness(int32_t t) { storeThickness(boundaryThickness_, t); }
void Material::setSharpEdgeThickness(int32_t t) { storeThickness(sharpThickness_, t); }

void Material::setSharpEdgeCreaseAngle(float degrees) {
  // Setting the angle already in force leaves the counter alone.
  if (degrees != creaseAngle_) ++edgeChanges_;
  creaseAngle_ = degrees;
}

void Material::imagePixelsChanged(const Image& image) {
  // Images are matched by identity, not content. One image used as both colour and bump map marks
  // both textures stale and adds 2 to changes_, while one used for colour and opacity adds 1.
  if (colorMap_.get() == &image || reflectionMap_.get() == &image || opacityMap_.get() == &image) {
    textureStale_ = true;
    ++changes_;
  }
  if (bumpMap_.get() == &image) {
    bumpTextureStale_ = true;
    ++changes_;
  }
}

void Material::rebuildColorMatrix() {
  colorMatrix_ = scene::colorTextureMatrix(colorTransform_, texCoordMode_);
}

void Material::rebuildReflectionMatrix() {
  reflectionMatrix_ = scene::reflectionTextureMatrix(reflectionTransform_);
}

// Drops only the references; strengths, transforms and matrices keep their values.
void Material::detach() {
  colorMap_.reset();
  opacityMap_.reset();
  reflectionMap_.reset();
  bumpMap_.reset();
}

void Material::visitFields(PayloadFields& v) {
  // Values pass through locals holding the current ones, so that what comes
  // in goes through the setters and their rules.
  ColorRGB c = diffuse_;
  if (v.rgb("diffuse", c)) setDiffuseColor(c);
  c = ambient_;
  if (v.rgb("ambient", c)) setAmbientColor(c);
  c = specular_;
  if (v.rgb("specular", c)) setSpecularColor(c);
  // The specular exponent 2^(10 shininess) is computed by the setter.
  float f = shininess_;
  if (v.f32("shininess", f)) setShininess(f);
  f = shininessStrength_;
  if (v.f32("shininessStrength", f)) setShininessStrength(f);
  f = opacity_;
  if (v.f32("opacity", f)) setOpacity(f);
  f = opacityFalloff_;
  if (v.f32("opacityFalloff", f)) setOpacityFalloff(f);
  f = filterLevel_;
  if (v.f32("filterLevel", f)) setFilterLevel(f);
  f = selfIllumination_;
  if (v.f32("selfIllumination", f)) setSelfIllumination(f);

  uint8_t flags = 0;
  if (doubleSided_) flags |= kDoubleSidedBit;
  if (colorMapFilter()) flags |= kColorFilterBit;
  if (reflectionMapFilter()) flags |= kReflectionFilterBit;
  // The masks keep each number inside its own bits. Double-sided with shader 3 and transparency
  // type 1, and no filters, gives 1 + 24 + 64 = 89; reading back, 89 >> 3 is 11, and 11 & 7 is 3.
  flags |= static_cast<uint8_t>((shader_ & 7) << kShaderShift);
  flags |= static_cast<uint8_t>((transparencyType_ & 3) << kTransparencyShift);
  if (v.u8("flags", flags)) {
    setDoubleSided((flags & kDoubleSidedBit) != 0);
    setColorMapFilter((flags & kColorFilterBit) != 0);
    setReflectionMapFilter((flags & kReflectionFilterBit) != 0);
    setShader((flags >> kShaderShift) & 7);
    setTransparencyType((flags >> kTransparencyShift) & 3);
  }

  WorldObject* colorMap = colorMap_.get();
  WorldObject* reflectionMap = reflectionMap_.get();
  WorldObject* bumpMap = bumpMap_.get();
  WorldObject* opacityMap = opacityMap_.get();
  // Which optional fields follow depends on the refs as stored, not on whether
  // they name an acceptable image; a map the writer has not numbered is
  // written as none, and so are its fields.
  const int32_t colorRef = v.ref("colorMap", RefClass::image, RefUse::refer, colorMap);
  const int32_t reflectionRef = v.ref("reflectionMap", RefClass::image, RefUse::refer, reflectionMap);
  const int32_t bumpRef = v.ref("bumpMap", RefClass::image, RefUse::refer, bumpMap);
  const int32_t opacityRef = v.ref("opacityMap", RefClass::image, RefUse::refer, opacityMap);
  // Done only when reading, since on writing the setters would raise the counters of an unchanged
  // material.
  if (v.incoming()) {
    setColorMap(mapImage(colorMap));
    setReflectionMap(mapImage(reflectionMap));
    setBumpMap(mapImage(bumpMap));
    setOpacityMap(mapImage(opacityMap));
  }

  // The refs above must be visited first, as their values decide here which fields exist in the
  // payload.
  if (colorRef != 0) {
    f = colorMapStrength_;
    if (v.f32("colorMapStrength", f)) setColorMapStrength(f);
  }
  if (bumpRef != 0) {
    f = bumpMapStrength_;
    if (v.f32("bumpMapStrength", f)) setBumpMapStrength(f);
  }
  if (opacityRef != 0) {
    f = opacityMapStrength_;
    if (v.f32("opacityMapStrength", f)) setOpacityMapStrength(f);
    bool alpha = opacityFromAlpha_;
    if (v.boolean("opacityFromAlpha", alpha)) setOpacityFromAlpha(alpha);
  }
  // One transform and one coordinate mode serve the colour, bump and opacity maps together, so any
  // one of them brings this block.
  if (colorRef != 0 || bumpRef != 0 || opacityRef != 0) {
    auto mode = static_cast<uint8_t>(texCoordMode_);
    // Stored without setTexCoordMode(), as are the transform values below, so the matrix is not
    // rebuilt for each field; the rebuild at the end covers them.
    if (v.u8("texCoordMode", mode)) texCoordMode_ = mode;
    v.f32("offsetX", colorTransform_.offsetX);
    v.f32("offsetY", colorTransform_.offsetY);
    v.f32("scaleX", colorTransform_.scaleX);
    v.f32("scaleY", colorTransform_.scaleY);
    v.f32("angle", colorTransform_.angle);
    mode = static_cast<uint8_t>(colorMapMode_);
    if (v.u8("colorMapMode", mode)) setColorMapMode(mode);
  }
  if (reflectionRef != 0) {
    f = reflectionMapStrength_;
    if (v.f32("reflectionStrength", f)) setReflectionMapStrength(f);
    v.f32("reflectionOffsetX", reflectionTransform_.offsetX);
    v.f32("reflectionOffsetY", reflectionTransform_.offsetY);
    v.f32("reflectionScaleX", reflectionTransform_.scaleX);
    v.f32("reflectionScaleY", reflectionTransform_.scaleY);
    v.f32("reflectionAngle", reflectionTransform_.angle);
    auto mode = static_cast<uint8_t>(reflectionMapMode_);
    if (v.u8("reflectionMode", mode)) setReflectionMapMode(mode);
  }

  uint8_t thickness = silhouetteThickness_;
  if (v.u8("silhouetteEdge", thickness)) setSilhouetteEdgeThickness(thickness);
  thickness = boundaryThickness_;
  if (v.u8("boundaryEdge", thickness)) setBoundaryEdgeThickness(thickness);
  thickness = sharpThickness_;
  if (v.u8("sharpEdge", thickness)) setSharpEdgeThickness(thickness);
  c = silhouetteColor_;
  if (v.rgb("silhouetteEdgeColor", c)) setSilhouetteEdgeColor(c);
  c = boundaryColor_;
  if (v.rgb("boundaryEdgeColor", c)) setBoundaryEdgeColor(c);
  c = sharpColor_;
  if (v.rgb("sharpEdgeColor", c)) setSharpEdgeColor(c);
  f = creaseAngle_;
  if (v.f32("creaseAngle", f)) setSharpEdgeCreaseAngle(f);

  if (v.incoming()) {
    rebuildColorMatrix();
    rebuildReflectionMatrix();
    // The setters above raised the count field by field; a freshly read material starts at 1
    // instead, however many fields it had.
    changes_ = 1;
  }
}

void Material::copyFieldsTo(WorldObject& copy) const {
  WorldObject::copyFieldsTo(copy);
  auto& m = static_cast<Material&>(copy);
  // Counters and stale flags belong to the renderer's view of each object and
  // are not copied.
  m.diffuse_ = diffuse_;
  m.ambient_ = ambient_;
  m.specular_ = specular_;
  m.shininess_ = shininess_;
  // Members are assigned directly, without setters, so a derived value such as this power must be
  // copied along with its source.
  m.specularPower_ = specularPower_;
  m.shininessStrength_ = shininessStrength_;
  m.opacity_ = opacity_;
  m.opacityFalloff_ = opacityFalloff_;
  m.filterLevel_ = filterLevel_;
  m.selfIllumination_ = selfIllumination_;
  // The copy refers to the same images; they are not cloned.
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
  // The transforms were assigned without a rebuild, so leaving the matrices out would let the copy
  // keep ones that do not match its transforms.
  m.colorMatrix_ = colorMatrix_;
  m.reflectionMatrix_ = reflectionMatrix_;
  m.changes_ = 1;
}

}  // namespace kwm::scene
