// Material: the surface of the facets that use it.
//
// Colours, shininess, opacity, up to four image maps with their strengths and
// modes, two texture-coordinate transforms (one for the colour, bump and
// opacity maps, one for the reflection map), filtering flags and the drawn
// edges. The setters apply the engine's own rules (clamps, the change counters
// the renderer watches, matrix rebuilds); range checks that refuse a value are
// the scripting layer's, so the engine setters take any value.
#pragma once

#include <cstdint>

#include "core/color.h"
#include "core/matrix4.h"
#include "scene/image.h"
#include "scene/world_object.h"

namespace kwm::scene {

// The inputs of one texture-coordinate transform; the angle in degrees.
struct TextureTransform {
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float angle = 0.0f;

  friend bool operator==(const TextureTransform&, const TextureTransform&) = default;
};

// The colour texture matrix (row vectors): the identity for a neutral
// transform; else translate by (-0.5 - offset x, -0.5 - offset y, -0.5), turn
// about the mode's axis, scale by the mode's vector, translate by 0.5 again.
// Mode 0: axis z, scale (sx, sy, 1); mode 1: axis x, scale (1, sx, sy); mode 2:
// axis y, scale (sy, 1, sx). A mode outside 0..2 is built as mode 0.
Matrix4 colorTextureMatrix(const TextureTransform& t, int32_t coordinateMode);
// The same steps about z with scale (sx, sy, 1), turned by minus the angle.
Matrix4 reflectionTextureMatrix(const TextureTransform& t);

class Material : public WorldObject {
 public:
  Material() = default;

  ObjectKind kind() const override { return ObjectKind::material; }

  // --- Colours ---
  const ColorRGB& diffuseColor() const { return diffuse_; }
  const ColorRGB& ambientColor() const { return ambient_; }
  const ColorRGB& specularColor() const { return specular_; }
  void setDiffuseColor(const ColorRGB& c);
  void setAmbientColor(const ColorRGB& c);
  void setSpecularColor(const ColorRGB& c);

  // --- Shininess and opacity ---
  float shininess() const { return shininess_; }
  // 2^(10 x shininess), kept with the shininess.
  float specularPower() const { return specularPower_; }
  // Clamped to 0..1.
  void setShininess(float s);
  float shininessStrength() const { return shininessStrength_; }
  // At least 0.
  void setShininessStrength(float s);
  float opacity() const { return opacity_; }
  void setOpacity(float o);
  float opacityFalloff() const { return opacityFalloff_; }
  // Clamped to -1..1.
  void setOpacityFalloff(float f);
  float filterLevel() const { return filterLevel_; }
  void setFilterLevel(float f);
  float selfIllumination() const { return selfIllumination_; }
  void setSelfIllumination(float s);

  // --- Maps ---
  // A map setter takes null (clearing the map) or an image of a map kind
  // (isMapImageKind); any other object is refused with false and the map
  // stays. A map does not own its image and reads as null once the image is
  // destroyed.
  Image* colorMap() const { return colorMap_.get(); }
  Image* opacityMap() const { return opacityMap_.get(); }
  Image* reflectionMap() const { return reflectionMap_.get(); }
  Image* bumpMap() const { return bumpMap_.get(); }
  bool setColorMap(Image* image);
  bool setOpacityMap(Image* image);
  bool setReflectionMap(Image* image);
  bool setBumpMap(Image* image);

  float colorMapStrength() const { return colorMapStrength_; }
  void setColorMapStrength(float s);
  int32_t colorMapMode() const { return colorMapMode_; }
  void setColorMapMode(int32_t m) { colorMapMode_ = m; }
  float opacityMapStrength() const { return opacityMapStrength_; }
  void setOpacityMapStrength(float s);
  bool opacityFromAlpha() const { return opacityFromAlpha_; }
  void setOpacityFromAlpha(bool b);
  float reflectionMapStrength() const { return reflectionMapStrength_; }
  void setReflectionMapStrength(float s);
  int32_t reflectionMapMode() const { return reflectionMapMode_; }
  void setReflectionMapMode(int32_t m) { reflectionMapMode_ = m; }
  float bumpMapStrength() const { return bumpMapStrength_; }
  // Stored as given (the bump channel keeps it at least 0).
  void setBumpMapStrength(float s) { bumpMapStrength_ = s; }

  // --- Texture coordinates ---
  int32_t texCoordMode() const { return texCoordMode_; }
  void setTexCoordMode(int32_t m);
  const TextureTransform& colorTransform() const { return colorTransform_; }
  const TextureTransform& reflectionTransform() const { return reflectionTransform_; }
  void setOffset(float x, float y);
  void setScale(float x, float y);
  void setAngle(float degrees);
  void setReflectionOffset(float x, float y);
  void setReflectionScale(float x, float y);
  void setReflectionAngle(float degrees);
  const Matrix4& colorTextureMatrix() const { return colorMatrix_; }
  const Matrix4& reflectionTextureMatrix() const { return reflectionMatrix_; }

  // --- Filtering, shading, transparency ---
  int32_t colorMapFilteringFlags() const { return colorFiltering_; }
  void setColorMapFilteringFlags(int32_t f) { colorFiltering_ = f; }
  int32_t reflectionMapFilteringFlags() const { return reflectionFiltering_; }
  void setReflectionMapFilteringFlags(int32_t f) { reflectionFiltering_ = f; }
  // The map filter switch: on when any of the bits 1, 2, 4 is set; switching
  // writes 7 or 0.
  bool colorMapFilter() const { return (colorFiltering_ & 7) != 0; }
  void setColorMapFilter(bool on) { colorFiltering_ = on ? 7 : 0; }
  bool reflectionMapFilter() const { return (reflectionFiltering_ & 7) != 0; }
  void setReflectionMapFilter(bool on) { reflectionFiltering_ = on ? 7 : 0; }
  int32_t shader() const { return shader_; }
  // Shader 3 (the cartoon shader) changes what the renderer derives.
  void setShader(int32_t s);
  int32_t transparencyType() const { return transparencyType_; }
  void setTransparencyType(int32_t t) { transparencyType_ = t; }
  bool doubleSided() const { return doubleSided_; }
  void setDoubleSided(bool b) { doubleSided_ = b; }

  // --- Edges ---
  const ColorRGB& silhouetteEdgeColor() const { return silhouetteColor_; }
  const ColorRGB& boundaryEdgeColor() const { return boundaryColor_; }
  const ColorRGB& sharpEdgeColor() const { return sharpColor_; }
  void setSilhouetteEdgeColor(const ColorRGB& c);
  void setBoundaryEdgeColor(const ColorRGB& c);
  void setSharpEdgeColor(const ColorRGB& c);
  // 0 means the edge kind is not drawn. The setters keep the low 8 bits.
  uint8_t silhouetteEdgeThickness() const { return silhouetteThickness_; }
  uint8_t boundaryEdgeThickness() const { return boundaryThickness_; }
  uint8_t sharpEdgeThickness() const { return sharpThickness_; }
  void setSilhouetteEdgeThickness(int32_t t);
  void setBoundaryEdgeThickness(int32_t t);
  void setSharpEdgeThickness(int32_t t);
  float sharpEdgeCreaseAngle() const { return creaseAngle_; }
  void setSharpEdgeCreaseAngle(float degrees);

  // --- What the renderer watches ---
  // Each counter moves when something it covers changed; the renderer
  // compares them with the values it derived its state from.
  uint32_t changeCount() const { return changes_; }
  uint32_t colorChangeCount() const { return colorChanges_; }
  uint32_t specularChangeCount() const { return specularChanges_; }
  uint32_t edgeChangeCount() const { return edgeChanges_; }
  // Set when the pixels of a map changed; the renderer clears them once it
  // has rebuilt the textures.
  bool textureStale() const { return textureStale_; }
  bool bumpTextureStale() const { return bumpTextureStale_; }
  void clearTextureStale() { textureStale_ = bumpTextureStale_ = false; }
  // The image's pixels changed (Image::pixelsChanged).
  void imagePixelsChanged(const Image& image);

  // After reading, both texture matrices are rebuilt and the change counter
  // is 1, even for a payload cut short. A map ref that names no image of a map
  // kind leaves the map empty but its fields are still read, as the file holds
  // them.
  void visitFields(PayloadFields& v) override;

  void detach() override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  void rebuildColorMatrix();
  void rebuildReflectionMatrix();
  void storeThickness(uint8_t& field, int32_t t);

  ColorRGB diffuse_;
  ColorRGB ambient_;
  ColorRGB specular_;
  float shininess_ = 0.0f;
  float specularPower_ = 1.0f;
  float shininessStrength_ = 0.0f;
  float opacity_ = 1.0f;
  float opacityFalloff_ = 0.0f;
  float filterLevel_ = 0.5f;
  float selfIllumination_ = 0.0f;

  ObjectRef<Image> colorMap_;
  float colorMapStrength_ = 1.0f;
  int32_t colorMapMode_ = 0;
  ObjectRef<Image> opacityMap_;
  float opacityMapStrength_ = 0.0f;
  bool opacityFromAlpha_ = false;
  ObjectRef<Image> reflectionMap_;
  float reflectionMapStrength_ = 1.0f;
  int32_t reflectionMapMode_ = 1;
  ObjectRef<Image> bumpMap_;
  float bumpMapStrength_ = 1.0f;

  bool doubleSided_ = false;
  int32_t texCoordMode_ = 0;
  TextureTransform colorTransform_;
  TextureTransform reflectionTransform_;
  int32_t shader_ = 1;
  int32_t colorFiltering_ = 0;
  int32_t reflectionFiltering_ = 0;
  int32_t transparencyType_ = 0;

  ColorRGB silhouetteColor_;
  ColorRGB boundaryColor_;
  ColorRGB sharpColor_;
  uint8_t silhouetteThickness_ = 0;
  uint8_t boundaryThickness_ = 0;
  uint8_t sharpThickness_ = 0;
  float creaseAngle_ = 60.0f;

  Matrix4 colorMatrix_;
  Matrix4 reflectionMatrix_;

  uint32_t changes_ = 0;
  uint32_t colorChanges_ = 0;
  uint32_t specularChanges_ = 0;
  uint32_t edgeChanges_ = 0;
  bool textureStale_ = false;
  bool bumpTextureStale_ = false;
};

}  // namespace kwm::scene
