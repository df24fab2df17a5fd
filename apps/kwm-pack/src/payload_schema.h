// The record payloads as field lists, written once and walked by three
// visitors: the JSON builder (description -> payload), the dumper (payload ->
// listing) and, through the builder, the reference collector that orders the
// records. Keeping one list per class means a field added here reaches the
// packer and --dump alike; the order is the order the engine's readers take.
//
// A visitor V offers, each taking the JSON key and its default:
//   f32 u8 boolean i32 str rgb argb vec3   single fields
//   ref(key, RefClass) -> index, refList(key, RefClass) -> count
//   floats vec2s vec3s vec4s rgbs ints     arrays, -> element count
//   list(key, fn)                          int32 count, then fn(v) per element
//   faces(key, withNormals, withUvs)       a facet list's varint triples
//   varintPairs(key, withWeight)           crease and hidden-edge entries
#pragma once

#include <cstdint>

#include "core/color.h"
#include "core/vec3.h"
#include "scene/object_kind.h"

namespace kwm::pack {

// What a ref field may name.
enum class RefClass { node, material, image, channel, geometry, channelTarget };

bool refAccepts(RefClass what, scene::ObjectKind kind);
const char* refClassName(RefClass what);

template <class V>
void nodeHeader(V& v) {
  v.f32("visibility", 1.0f);
}

template <class V>
void generalTransform(V& v) {
  nodeHeader(v);
  v.refList("children", RefClass::node);
  v.vec3("position", Vec3{0, 0, 0});
  v.vec3("orientationCenter", Vec3{0, 0, 0});
  v.vec3("orientationAxis", Vec3{0, 1, 0});
  v.f32("orientationAngle", 0.0f);
  v.vec3("pivotCenter", Vec3{0, 0, 0});
  v.vec3("pivotAxis", Vec3{0, 1, 0});
  v.f32("pivotAngle", 0.0f);
  v.vec3("scale", Vec3{1, 1, 1});
}

template <class V>
void textureProjection(V& v) {
  // Kinds 1..6 carry a projection; anything else ends the payload.
  const int kind = v.u8("projection", 0);
  if (kind < 1 || kind > 6) return;
  v.floatsFixed("projectionMatrix", 16);
  v.boolean("projectionFlag0", false);
  v.boolean("projectionFlag1", false);
  v.boolean("projectionFlag2", false);
  v.f32("projectionValue0", 0.0f);
  v.f32("projectionValue1", 0.0f);
  v.f32("projectionValue2", 0.0f);
}

template <class V>
void animationTiming(V& v) {
  v.boolean("autoStart", false);
  v.f32("startTime", 0.0f);
  v.f32("animStartTime", 0.0f);
  v.f32("animEndTime", 1.0f);
  v.i32("loops", 1);
  // The file keeps the speed's magnitude and its direction apart; a
  // description may give a negative speed for reverse play.
  v.speedMagnitude("speed", 1.0f);
  v.boolean("bounce", false);
  v.speedReversed("reverse", "speed");
}

// The fields of one record of `kind`; false for a kind without a layout here.
template <class V>
bool visitPayload(V& v, scene::ObjectKind kind) {
  using K = scene::ObjectKind;
  switch (kind) {
    case K::camera:
      nodeHeader(v);
      v.f32("zoom", 1.0f);
      v.f32("backOffset", 10.0f);
      v.f32("front", 0.1f);
      v.f32("envNear", 0.0f);
      v.f32("envFarOffset", 0.0f);
      return true;
    case K::light: {
      nodeHeader(v);
      v.u8("flags", 0);  // bit 0 parallel, bit 1 shadow caster
      v.rgb("color", ColorRGB{1, 1, 1});
      v.f32("brightness", 1.0f);
      v.f32("beamWidth", 200.0f);
      v.f32("innerBeamWidth", 0.5f);
      v.u8("decay", 1);
      v.f32("decayStart", 1.0f);
      v.u8("lighting", 3);  // bit 0 diffuse, bit 1 specular
      if (v.strings("nodeNames") > 0) v.boolean("exclude", true);
      return true;
    }
    case K::ambientLight:
      nodeHeader(v);
      v.rgb("color", ColorRGB{0.2f, 0.2f, 0.2f});
      return true;
    case K::fog:
      nodeHeader(v);
      v.boolean("flag1", false);
      v.boolean("fogsBackground", true);
      v.boolean("flag2", false);
      v.rgb("color", ColorRGB{1, 1, 1});
      v.f32("nearLevel", 0.0f);
      v.f32("farLevel", 1.0f);
      return true;
    case K::userDefinedNode:
      v.list("properties", [](V& e) {
        e.str("name", "");
        e.str("value", "");
      });
      return true;
    case K::generalTransform:
      generalTransform(v);
      return true;
    case K::lodTransform:
      generalTransform(v);
      v.list("levels", [](V& e) {
        e.f32("min", 0.0f);
        e.f32("max", 1e30f);
        e.boolean("enabled", true);
      });
      return true;
    case K::billboardTransform:
      generalTransform(v);
      v.ref("target", RefClass::node);
      v.i32("billboardType", 0);
      v.i32("axis", 0);
      v.boolean("flip", false);
      v.targetName("targetName");
      v.f32("roll", 0.0f);
      return true;
    case K::material: {
      v.rgb("diffuse", ColorRGB{0.8f, 0.8f, 0.8f});
      v.rgb("ambient", ColorRGB{0.2f, 0.2f, 0.2f});
      v.rgb("specular", ColorRGB{1, 1, 1});
      v.f32("shininess", 0.0f);
      v.f32("shininessStrength", 0.0f);
      v.f32("opacity", 1.0f);
      v.f32("opacityFalloff", 0.0f);
      v.f32("filterLevel", 0.5f);
      v.f32("selfIllumination", 0.0f);
      // bit 0 double-sided, 1 colour-map filter, 2 reflection-map filter,
      // 3..5 shader, 6..7 transparency type
      v.u8("flags", 0);
      const bool color = v.ref("colorMap", RefClass::image) != 0;
      const bool reflection = v.ref("reflectionMap", RefClass::image) != 0;
      const bool bump = v.ref("bumpMap", RefClass::image) != 0;
      const bool opacity = v.ref("opacityMap", RefClass::image) != 0;
      if (color) v.f32("colorMapStrength", 1.0f);
      if (bump) v.f32("bumpMapStrength", 1.0f);
      if (opacity) {
        v.f32("opacityMapStrength", 1.0f);
        v.boolean("opacityFromAlpha", false);
      }
      if (color || bump || opacity) {
        v.u8("texCoordMode", 0);
        v.f32("offsetX", 0.0f);
        v.f32("offsetY", 0.0f);
        v.f32("scaleX", 1.0f);
        v.f32("scaleY", 1.0f);
        v.f32("angle", 0.0f);
        v.u8("colorMapMode", 0);
      }
      if (reflection) {
        v.f32("reflectionStrength", 1.0f);
        v.f32("reflectionOffsetX", 0.0f);
        v.f32("reflectionOffsetY", 0.0f);
        v.f32("reflectionScaleX", 1.0f);
        v.f32("reflectionScaleY", 1.0f);
        v.f32("reflectionAngle", 0.0f);
        v.u8("reflectionMode", 0);
      }
      v.u8("silhouetteEdge", 0);
      v.u8("boundaryEdge", 0);
      v.u8("sharpEdge", 0);
      v.rgb("silhouetteEdgeColor", ColorRGB{0, 0, 0});
      v.rgb("boundaryEdgeColor", ColorRGB{0, 0, 0});
      v.rgb("sharpEdgeColor", ColorRGB{0, 0, 0});
      v.f32("creaseAngle", 0.0f);
      return true;
    }
    case K::label:
      nodeHeader(v);
      v.ref("image", RefClass::image);
      v.u8("alignment", 0);  // mod 3: left, centre, right; div 3: top, middle, bottom
      v.vec3("offset3D", Vec3{0, 0, 0});
      v.f32("offset2DX", 0.0f);
      v.f32("offset2DY", 0.0f);
      v.f32("sizeX", 0.0f);  // 0: the image's own width
      v.f32("sizeY", 0.0f);
      v.i32("lineWidth", 1);
      v.argb("lineColor", ColorRGBA{1, 1, 1, 1});
      v.vec3("targetOffset3D", Vec3{0, 0, 0});
      v.f32("targetOffset2DX", 0.0f);
      v.f32("targetOffset2DY", 0.0f);
      v.u8("lineMode", 0);    // 0 none, 1 to the 3D target, 2 to the 2D target
      v.u8("attachMode", 0);  // 0 the anchor, 1 the picture's centre, 2 its outline
      return true;
    case K::clipart:
      // No node header: the sub-world brings the content, and a transform
      // above the clipart places it.
      v.boolean("important", true);
      v.str("url", "");
      return true;
    case K::imageUrl:
      v.boolean("important", true);
      v.str("url", "");
      return true;
    case K::animation:
      animationTiming(v);
      v.refList("channels", RefClass::channel);
      v.list("events", [](V& e) {
        e.str("name", "");
        e.f32("time", 0.0f);
      });
      return true;
    case K::animationUrl:
      animationTiming(v);
      v.i32("kept", 0);
      v.boolean("important", true);
      v.f32("preload", 0.0f);
      v.str("url", "");
      return true;
    case K::triangleMesh: {
      nodeHeader(v);
      v.vec3s("positions");
      const bool normals = v.vec3s("normals") > 0;
      const bool uvs = v.vec3s("uvs") > 0;
      v.ints("faceValues");
      v.boolean("faceValuesUsed", false);
      v.list("facetLists", [&](V& e) {
        e.ref("material", RefClass::material);
        e.faces("faces", normals, uvs);
      });
      textureProjection(v);
      return true;
    }
    case K::subdivisionSurface: {
      nodeHeader(v);
      v.vec3s("positions");
      const bool uvs = v.vec3s("uvs") > 0;
      v.list("facetLists", [&](V& e) {
        e.ref("material", RefClass::material);
        e.faces("faces", false, uvs);
      });
      v.i32("displayLevel", 1);
      v.i32("builtLevel", 1);
      v.varintPairs("creases", true);
      v.varintPairs("hiddenEdges", false);
      v.i32("flags", 0);  // bit 0 every edge visible, bit 1 uvs per face corner
      textureProjection(v);
      return true;
    }
    case K::spherePrimitive:
      nodeHeader(v);
      v.ref("material", RefClass::material);
      v.i32("tessellation1", 16);
      v.i32("tessellation2", 12);
      return true;
    case K::boxPrimitive:
    case K::shadowPlane:
      nodeHeader(v);
      v.ref("material", RefClass::material);
      return true;
    case K::meshInstance:
      nodeHeader(v);
      v.ref("mesh", RefClass::geometry);
      v.refList("materials", RefClass::material);
      return true;
    default:
      break;
  }
  const auto k = static_cast<int32_t>(kind);
  if (k < 27 || k > 70 || kind == K::ambientLight || (k > 54 && k < 69)) return false;
  // Every channel: targets, key times, the kind's key values.
  v.refList("targets", RefClass::channelTarget);
  const uint32_t keys = v.floats("times");
  switch (kind) {
    case K::scaleChannel:
    case K::positionChannel:
      v.vec3sKeys("values", keys);
      break;
    case K::orientationChannel:
      v.vec4sKeys("values", keys);
      break;
    case K::lightColorChannel:
    case K::diffuseChannel:
    case K::ambientChannel:
    case K::specularChannel:
    case K::lightColorHsvChannel:
    case K::diffuseHsvChannel:
    case K::ambientHsvChannel:
    case K::specularHsvChannel:
      v.rgbsKeys("values", keys);
      break;
    case K::textureOffsetChannel:
    case K::textureScaleChannel:
      v.vec2sKeys("values", keys);
      break;
    case K::vertexChannel33:
    case K::vertexChannel34:
    case K::vertexChannel35:
    case K::vertexChannel51:
      v.list("vertexSets", [](V& e) { e.vec3s("positions"); });
      v.ints("vertexIndices");
      break;
    case K::pathChannel:
    case K::pathRotationChannel:
      v.i32("channelIndex", 0);
      v.i32("elementIndex", 0);
      v.vec3s("offsets");
      if (kind == K::pathRotationChannel) v.vec4s("rotations");
      break;
    default:
      v.floatsKeys("values", keys);
      break;
  }
  return true;
}

}  // namespace kwm::pack
