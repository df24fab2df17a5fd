// ObjectKind, NodeType and the kind table.
//
// An object's kind is its record tag in the world file, so the numbers are
// fixed by the file format: 0..70 for the objects a file can hold (11..26 are
// unused) and 255 for the world itself. NodeType is the separate numbering that
// scripts read from getType(); the table below ties the two together with the
// scripting wrapper class an object is handed out as and the world list the
// world record files it in. Everything that needs to know a fact about a kind
// (factory, loader, bridge, tests) reads it from this one table.
#pragma once

#include <cstdint>
#include <span>

namespace kwm::scene {

enum class ObjectKind : int32_t {
  // Not a file kind: node classes built by code rather than by the factory.
  none = -1,

  camera = 0,
  light = 1,
  triangleMesh = 2,
  subdivisionSurface = 3,
  spherePrimitive = 4,
  boxPrimitive = 5,
  material = 6,
  imageUrl = 7,
  imagePlasma = 8,
  imageCapture = 9,
  animation = 10,
  // 11..26: no class.
  scaleChannel = 27,
  positionChannel = 28,
  zoomChannel = 29,
  lightColorChannel = 30,
  brightnessChannel = 31,
  beamWidthChannel = 32,
  vertexChannel33 = 33,
  vertexChannel34 = 34,
  vertexChannel35 = 35,
  diffuseChannel = 36,
  opacityChannel = 37,
  ambientChannel = 38,
  shininessChannel = 39,
  specularChannel = 40,
  orientationChannel = 41,
  lightColorHsvChannel = 42,
  diffuseHsvChannel = 43,
  ambientHsvChannel = 44,
  specularHsvChannel = 45,
  ambientLight = 46,  // inside the channel range, but a node
  visibilityChannel = 47,
  textureOffsetChannel = 48,
  textureScaleChannel = 49,
  textureAngleChannel = 50,
  vertexChannel51 = 51,
  selfIlluminationChannel = 52,
  bumpStrengthChannel = 53,
  shininessStrengthChannel = 54,
  meshInstance = 55,
  generalTransform = 56,
  lodTransform = 57,
  clipart = 58,
  fog = 59,
  videoUrl = 60,
  userDefinedNode = 61,
  shadowPlane = 62,
  imageShadowMap = 63,
  vertexAnimationChannel = 64,
  animationUrl = 65,
  billboardTransform = 66,
  imageText = 67,
  label = 68,
  pathChannel = 69,
  pathRotationChannel = 70,

  world = 255,
};

// Kinds 0..kMaxFileKind index the factory table.
inline constexpr int32_t kMaxFileKind = 70;
inline constexpr int32_t kFactorySize = kMaxFileKind + 1;

// What scripts read from getType(). 12 is unused; Material and World have none.
enum class NodeType : int32_t {
  none = -1,
  camera = 0,
  light = 1,
  geometry = 2,
  imageUrl = 3,
  videoUrl = 4,
  imagePlasma = 5,
  animation = 6,
  ambientLight = 7,
  generalTransform = 8,
  imageShadowMap = 9,
  lodTransform = 10,
  fog = 11,
  clipart = 13,
  animationUrl = 14,
  billboardTransform = 15,
  userDefinedNode = 16,
  imageText = 17,
  label = 18,
  imageCapture = 19,
};

// The scripting class an object is handed to scripts as. `none` means scripts
// receive null for it.
enum class WrapperClass : uint8_t {
  none,
  camera,
  light,
  geometry,
  material,
  imageUrl,
  imagePlasma,
  imageCapture,
  animation,
  ambientLight,
  generalTransform,
  lodGeneralTransform,
  clipart,
  fog,
  videoUrl,
  userDefinedNode,
  imageShadowMap,
  animationUrl,
  billboardTransform,
  imageText,
  label,
};

// Where the world record files an object of the kind.
enum class WorldList : uint8_t { none, cameraReference, images, materials, animations, roots };

struct KindInfo {
  ObjectKind kind;
  // Short description, for tools and test output.
  const char* name;
  // False for 11..26: the factory has no entry and the decoder refuses the tag.
  bool hasClass;
  // Placed in the scene or background tree.
  bool isNode;
  // A group node that owns children.
  bool hasChildren;
  WrapperClass wrapper;
  NodeType type;
  WorldList list;
};

// The entry for a file kind 0..70, or null for any other number (the world's
// 255 included: it is not made by the factory).
const KindInfo* kindInfo(ObjectKind kind);
// All 71 entries, in kind order.
std::span<const KindInfo> kindTable();

// The scripting class name of a wrapper ("GeneralTransform"), null for none.
const char* wrapperClassName(WrapperClass wrapper);

// The NodeType of a kind; -1 for a kind without a wrapper or outside the table.
NodeType nodeTypeOf(ObjectKind kind);

}  // namespace kwm::scene
