/*
 * Keeps a light's values and the list of nodes it refers to. Names read from the payload become
 * node ids in resolveReferences(), which needs the light to be in a world that can already find
 * those nodes. The ids are kept sorted and without duplicates, and the list methods rely on that
 * for their binary searches.
 */
#include "scene/light.h"

#include <algorithm>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

// Two separate flags bytes are used, one for parallel and shadow caster and one for diffuse and
// specular, so the bit values repeat.
constexpr uint8_t kParallelBit = 1;
constexpr uint8_t kShadowCasterBit = 2;
constexpr uint8_t kDiffuseBit = 1;
constexpr uint8_t kSpecularBit = 2;
// The shortest string is its 0 unit.
constexpr size_t kMinStringBytes = 2;

// Adding 5 to [3, 7] gives [3, 5, 7]; adding 7 again changes nothing and returns false.
bool insertSorted(std::vector<int32_t>& ids, int32_t id) {
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at != ids.end() && *at == id) return false;
  ids.insert(at, id);
  return true;
}

}  // namespace

// Negative values become zero in these four setters. Each value is limited by itself, so the two
// beam widths are not compared.
void Light::setBrightness(float b) { brightness_ = std::max(b, 0.0f); }
void Light::setBeamWidth(float w) { beamWidth_ = std::max(w, 0.0f); }
void Light::setInnerBeamWidth(float w) { innerBeamWidth_ = std::max(w, 0.0f); }
void Light::setDecayStart(float s) { decayStart_ = std::max(s, 0.0f); }

bool Light::listAdd(const SceneNode* node) { return node && insertSorted(nodeIds_, node->id()); }

// Removes the id only. The name list stays, so a later resolveReferences() puts a named node back.
bool Light::listRemove(const SceneNode* node) {
  if (!node) return false;
  const auto at = std::lower_bound(nodeIds_.begin(), nodeIds_.end(), node->id());
  if (at == nodeIds_.end() || *at != node->id()) return false;
  nodeIds_.erase(at);
  return true;
}

bool Light::listContains(const SceneNode* node) const { return node && listContainsId(node->id()); }

bool Light::listContainsId(int32_t id) const { return std::binary_search(nodeIds_.begin(), nodeIds_.end(), id); }

// Starts with the node itself and climbs, so the nearest listed node wins. In a world the answer
// is what the world finds under that id.
SceneNode* Light::listFindAncestorOf(SceneNode* node) const {
  for (SceneNode* n = node; n; n = n->parent()) {
    if (!listContainsId(n->id())) continue;
    return world() ? world()->findSceneNodeById(n->id()) : n;
  }
  return nullptr;
}

// A stored name lacks the suffix: "Box" is looked up as "BoxTransform". Names not found are
// skipped, and repeated calls add no duplicates.
void Light::resolveReferences() {
  World* w = world();
  if (!w) return;
  for (const WideString& name : nodeNames_) {
    WideString full = name;
    full.append(u"Transform");
    if (const SceneNode* node = w->findSceneNode(full)) insertSorted(nodeIds_, node->id());
  }
}

bool Light::readPayload(PayloadReader& in, ObjectRefs& refs) {
  SceneNode::readPayload(in, refs);
  uint8_t flags = 0;
  if (in.readUint8(flags)) {
    setParallel((flags & kParallelBit) != 0);
    setShadowCaster((flags & kShadowCasterBit) != 0);
  }
  in.readRgb(color_);
  // f starts with the current value, and only a successful read passes it to the setter, which
  // applies the lower limit.
  float f = brightness_;
  if (in.readFloat32(f)) setBrightness(f);
  f = beamWidth_;
  if (in.readFloat32(f)) setBeamWidth(f);
  f = innerBeamWidth_;
  if (in.readFloat32(f)) setInnerBeamWidth(f);
  uint8_t decay = 0;
  if (in.readUint8(decay)) setDecay(decay);
  f = decayStart_;
  if (in.readFloat32(f)) setDecayStart(f);
  if (in.readUint8(flags)) {
    setDiffuse((flags & kDiffuseBit) != 0);
    setSpecular((flags & kSpecularBit) != 0);
  }
  uint32_t count = 0;
  if (!in.readCount(count, kMinStringBytes)) return false;
  std::vector<WideString> names;
  names.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    WideString name;
    // A cut keeps the names read so far, whereas a bad count returns earlier and leaves the old
    // list in place.
    if (!in.readString(name)) break;
    names.push_back(std::move(name));
  }
  nodeNames_ = std::move(names);
  // The flag follows only a non-empty list, judged by the count as written; writePayload() uses
  // the same condition.
  if (count > 0) in.readBool(exclude_);
  return !in.failed();
}

// The ids are not written; after reading, they are found again from the names.
void Light::writePayload(PayloadWriter& out, const RefNumbering& refs) const {
  SceneNode::writePayload(out, refs);
  out.writeUint8(static_cast<uint8_t>((parallel_ ? kParallelBit : 0) | (shadowCaster_ ? kShadowCasterBit : 0)));
  out.writeRgb(color_);
  out.writeFloat32(brightness_);
  out.writeFloat32(beamWidth_);
  out.writeFloat32(innerBeamWidth_);
  out.writeUint8(static_cast<uint8_t>(decay_));
  out.writeFloat32(decayStart_);
  out.writeUint8(static_cast<uint8_t>((diffuse_ ? kDiffuseBit : 0) | (specular_ ? kSpecularBit : 0)));
  out.writeInt32(static_cast<int32_t>(nodeNames_.size()));
  for (const WideString& name : nodeNames_) out.writeString(name);
  if (!nodeNames_.empty()) out.writeBool(exclude_);
}

// Ids and names are both copied, so the copy lists the same nodes without resolving again.
void Light::copyFieldsTo(WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  auto& l = static_cast<Light&>(copy);
  l.parallel_ = parallel_;
  l.shadowCaster_ = shadowCaster_;
  l.color_ = color_;
  l.brightness_ = brightness_;
  l.beamWidth_ = beamWidth_;
  l.innerBeamWidth_ = innerBeamWidth_;
  l.decay_ = decay_;
  l.decayStart_ = decayStart_;
  l.diffuse_ = diffuse_;
  l.specular_ = specular_;
  l.exclude_ = exclude_;
  l.nodeIds_ = nodeIds_;
  l.nodeNames_ = nodeNames_;
}

}  // namespace kwm::scene
