// The payloads the engine does not list field by field yet, as templates
// walked by kwm-pack's JSON builder (description -> payload) and its dumper
// (payload -> listing): the triangle mesh and the subdivision surface, whose
// faces the description gives in a shape of its own (vertex, normal and
// texture-coordinate triples checked against the arrays before them), and the
// animation channels, whose key values belong to the channel classes. Every
// other class's fields are the engine's own list (WorldObject::visitFields),
// which the builder and --dump walk directly. The order is the order the
// engine's readers take.
//
// A visitor V offers, each taking the JSON key and its default:
//   f32 u8 boolean i32                     single fields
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
#include "scene/payload_fields.h"

namespace kwm::pack {

using scene::refAccepts;
using scene::RefClass;
using scene::refClassName;

template <class V>
void nodeHeader(V& v) {
  v.f32("visibility", 1.0f);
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

// The fields of one record of `kind`; false for a kind without a layout here.
template <class V>
bool visitPayload(V& v, scene::ObjectKind kind) {
  using K = scene::ObjectKind;
  switch (kind) {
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
