/*
 * Maps a numeric object kind to one row of constant facts: its name, its flags, its wrapper class,
 * its node type and the world list it belongs to. Small constexpr builders make the rows, the
 * table holds them at the index equal to the kind number, and a compile-time check keeps that
 * order true. Lookups are therefore plain array indexing behind a range test, and nodeTypeOf goes
 * through kindInfo to get the same test. The data is constant, so the lookups need no locking and
 * no set-up call.
 */
#include "scene/object_kind.h"

#include <array>

namespace kwm::scene {
namespace {

using K = ObjectKind;
using W = WrapperClass;
using T = NodeType;
using L = WorldList;

// The builders differ mainly in the three flags, given in the order of the KindInfo members. Here
// the first two are set, which marks a kind that has a class and is a node. The list defaults to
// none because a node is normally reached through the tree; the camera row is the one that passes
// a list here.
constexpr KindInfo node(K k, const char* name, W w, T t, L l = L::none) {
  return {k, name, true, true, false, w, t, l};
}
// Same as node but with the third flag set too. The list has no default, so a row must say whether
// its kind goes into the roots, as the transforms do, or into none, as clipart does.
constexpr KindInfo group(K k, const char* name, W w, T t, L l) {
  return {k, name, true, true, true, w, t, l};
}
// The second flag is false, so refAccepts will not take such a kind where a scene node is wanted,
// although it does have a class.
constexpr KindInfo object(K k, const char* name, W w, T t, L l) {
  return {k, name, true, false, false, w, t, l};
}
// Channels have a class but no wrapper, node type or list. With the node type none, nodeTypeOf
// gives the same answer for a channel as for an unknown kind.
constexpr KindInfo channel(K k, const char* name) {
  return {k, name, true, false, false, W::none, T::none, L::none};
}
// Fills a gap in the numbering. The number is cast into the kind so that the row still passes the
// order check, and the false first flag makes refAccepts refuse the kind for whatever reference
// class is asked.
constexpr KindInfo unused(int32_t k) {
  return {static_cast<K>(k), "unused", false, false, false, W::none, T::none, L::none};
}

// The position of a row is its kind number, so a new kind must go at its own index. Taking out the
// row for 11, for example, would move 12 into its place and shift the rows after it, and the build
// would stop at the assertion below.
constexpr std::array<KindInfo, kFactorySize> kTable = {
    node(K::camera, "camera", W::camera, T::camera, L::cameraReference),
    node(K::light, "light", W::light, T::light),
    node(K::triangleMesh, "indexed triangle mesh", W::geometry, T::geometry),
    node(K::subdivisionSurface, "subdivision surface", W::geometry, T::geometry),
    node(K::spherePrimitive, "sphere primitive", W::geometry, T::geometry),
    node(K::boxPrimitive, "box primitive", W::geometry, T::geometry),
    object(K::material, "material", W::material, T::none, L::materials),
    object(K::imageUrl, "image from a URL", W::imageUrl, T::imageUrl, L::images),
    object(K::imagePlasma, "plasma image", W::imagePlasma, T::imagePlasma, L::images),
    object(K::imageCapture, "image capture", W::imageCapture, T::imageCapture, L::images),
    object(K::animation, "animation", W::animation, T::animation, L::animations),
    unused(11),
    unused(12),
    unused(13),
    unused(14),
    unused(15),
    unused(16),
    unused(17),
    unused(18),
    unused(19),
    unused(20),
    unused(21),
    unused(22),
    unused(23),
    unused(24),
    unused(25),
    unused(26),
    channel(K::scaleChannel, "scale channel"),
    channel(K::positionChannel, "position channel"),
    channel(K::zoomChannel, "camera zoom channel"),
    channel(K::lightColorChannel, "light colour channel"),
    channel(K::brightnessChannel, "light brightness channel"),
    channel(K::beamWidthChannel, "light beam width channel"),
    channel(K::vertexChannel33, "vertex channel"),
    channel(K::vertexChannel34, "vertex channel"),
    channel(K::vertexChannel35, "vertex channel"),
    channel(K::diffuseChannel, "diffuse colour channel"),
    channel(K::opacityChannel, "opacity channel"),
    channel(K::ambientChannel, "ambient colour channel"),
    channel(K::shininessChannel, "shininess channel"),
    channel(K::specularChannel, "specular colour channel"),
    channel(K::orientationChannel, "orientation channel"),
    channel(K::lightColorHsvChannel, "light colour channel (hue)"),
    channel(K::diffuseHsvChannel, "diffuse colour channel (hue)"),
    channel(K::ambientHsvChannel, "ambient colour channel (hue)"),
    channel(K::specularHsvChannel, "specular colour channel (hue)"),
    node(K::ambientLight, "ambient light", W::ambientLight, T::ambientLight),
    channel(K::visibilityChannel, "visibility channel"),
    channel(K::textureOffsetChannel, "texture offset channel"),
    channel(K::textureScaleChannel, "texture scale channel"),
    channel(K::textureAngleChannel, "texture angle channel"),
    channel(K::vertexChannel51, "vertex channel"),
    channel(K::selfIlluminationChannel, "self-illumination channel"),
    channel(K::bumpStrengthChannel, "bump strength channel"),
    channel(K::shininessStrengthChannel, "shininess strength channel"),
    node(K::meshInstance, "mesh instance", W::geometry, T::geometry),
    group(K::generalTransform, "general transform", W::generalTransform, T::generalTransform, L::roots),
    group(K::lodTransform, "level-of-detail transform", W::lodGeneralTransform, T::lodTransform, L::roots),
    group(K::clipart, "clipart", W::clipart, T::clipart, L::none),
    node(K::fog, "fog", W::fog, T::fog),
    object(K::videoUrl, "video image", W::videoUrl, T::videoUrl, L::images),
    node(K::userDefinedNode, "user-defined property node", W::userDefinedNode, T::userDefinedNode),
    node(K::shadowPlane, "shadow plane", W::geometry, T::geometry),
    object(K::imageShadowMap, "shadow map image", W::imageShadowMap, T::imageShadowMap, L::images),
    channel(K::vertexAnimationChannel, "vertex animation channel"),
    object(K::animationUrl, "streamed animation", W::animationUrl, T::animationUrl, L::animations),
    group(K::billboardTransform, "billboard transform", W::billboardTransform, T::billboardTransform,
          L::roots),
    object(K::imageText, "text image", W::imageText, T::imageText, L::images),
    node(K::label, "label", W::label, T::label),
    channel(K::pathChannel, "path channel"),
    channel(K::pathRotationChannel, "path channel with rotations"),
};

// Evaluated by the compiler. It compares the kind stored in each row with the row's index, which
// is what allows kindInfo to index without searching.
constexpr bool tableIsInKindOrder() {
  for (int32_t i = 0; i < kFactorySize; ++i)
    if (static_cast<int32_t>(kTable[i].kind) != i) return false;
  return true;
}
static_assert(tableIsInKindOrder(), "kind table rows must be in kind order");

}  // namespace

// Returns null for a negative number or one above kMaxFileKind, so a number taken from a file can
// be cast and passed in directly. A gap such as 11 is not null: it yields its "unused" row, so
// callers that need a real kind must also test hasClass.
const KindInfo* kindInfo(ObjectKind kind) {
  const auto k = static_cast<int32_t>(kind);
  if (k < 0 || k > kMaxFileKind) return nullptr;
  return &kTable[k];
}

// The span views the static table, so it stays valid for the life of the program. It includes the
// unused rows and is not cut at kMaxFileKind.
std::span<const KindInfo> kindTable() { return kTable; }

// Returns string literals, so the caller has nothing to free. The switch has no default label,
// which lets a compiler that checks enum switches point out an enumerator without a case.
const char* wrapperClassName(WrapperClass wrapper) {
  switch (wrapper) {
    case W::none:
      return nullptr;
    case W::camera:
      return "Camera";
    case W::light:
      return "Light";
    // Shared by six kinds: both mesh forms, the sphere and box primitives, the mesh instance and
    // the shadow plane. The name therefore does not lead back to a single kind.
    case W::geometry:
      return "Geometry";
    case W::material:
      return "Material";
    case W::imageUrl:
      return "ImageURL";
    case W::imagePlasma:
      return "ImagePlasma";
    case W::imageCapture:
      return "ImageCapture";
    case W::animation:
      return "Animation";
    case W::ambientLight:
      return "AmbientLight";
    case W::generalTransform:
      return "GeneralTransform";
    case W::lodGeneralTransform:
      return "LODGeneralTransform";
    case W::clipart:
      return "Clipart";
    case W::fog:
      return "Fog";
    case W::videoUrl:
      return "VideoURL";
    case W::userDefinedNode:
      return "UserDefinedNode";
    case W::imageShadowMap:
      return "ImageShadowMap";
    case W::animationUrl:
      return "AnimationURL";
    case W::billboardTransform:
      return "BillBoardTransform";
    case W::imageText:
      return "ImageText";
    case W::label:
      return "Label";
  }
  // Reached when the value is not one of the enumerators, for example after a cast from an
  // integer.
  return nullptr;
}

// The result none has two meanings: the kind is out of range, or its row has no node type, as with
// material. Use kindInfo to tell them apart.
NodeType nodeTypeOf(ObjectKind kind) {
  const KindInfo* info = kindInfo(kind);
  return info ? info->type : NodeType::none;
}

}  // namespace kwm::scene
