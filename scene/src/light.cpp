/*
 * Keeps a light's settings and a list of the scene nodes it includes or excludes. Payloads carry
 * the list as names; resolveReferences() looks them up in the world and adds the ids it finds to
 * nodeIds_, on which the list queries work. That id list stays sorted and free of duplicates,
 * because lookups are binary searches. Names must therefore be read before they are resolved, and
 * resolving needs a world.
 */
#include "scene/light.h"

#include <algorithm>

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"
#include "scene/world.h"

namespace kwm::scene {
namespace {

// Two separate bytes use these values: the first pair belongs to flags, the second to lighting, so
// equal numbers do not clash.
constexpr uint8_t kParallelBit = 1;
constexpr uint8_t kShadowCasterBit = 2;
constexpr uint8_t kDiffuseBit = 1;
constexpr uint8_t kSpecularBit = 2;
// The shortest string is its 0 unit.
constexpr size_t kMinStringBytes = 2;

// lower_bound gives the place where id is or belongs: with 3, 7, 9 in the list, adding 8 puts it
// before the 9, and adding 7 changes nothing and returns false.
bool insertSorted(std::vector<int32_t>& ids, int32_t id) {
  const auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at != ids.end() && *at == id) return false;
  ids.insert(at, id);
  return true;
}

}  // namespace

// Negative values become 0, also when they come from a payload, since visitFields() passes them
// through these setters.
void Light::setBrightness(float b) { brightness_ = std::max(b, 0.0f); }
void Light::setBeamWidth(float w) { beamWidth_ = std::max(w, 0.0f); }
void Light::setInnerBeamWidth(float w) { innerBeamWidth_ = std::max(w, 0.0f); }
void Light::setDecayStart(float s) { decayStart_ = std::max(s, 0.0f); }

bool Light::listAdd(const SceneNode* node) { return node && insertSorted(nodeIds_, node->id()); }

bool Light::listRemove(const SceneNode* node) {
  if (!node) return false;
  const auto at = std::lower_bound(nodeIds_.begin(), nodeIds_.end(), node->id());
  // lower_bound also gives a place for an absent id, so the equality test keeps a neighbour from
  // being erased.
  if (at == nodeIds_.end() || *at != node->id()) return false;
  nodeIds_.erase(at);
  return true;
}

bool Light::listContains(const SceneNode* node) const { return node && listContainsId(node->id()); }

bool Light::listContainsId(int32_t id) const {
  return std::binary_search(nodeIds_.begin(), nodeIds_.end(), id);
}

// The search starts with the node itself, so a listed node counts as its own ancestor; the nearest
// listed one wins.
SceneNode* Light::listFindAncestorOf(SceneNode* node) const {
  for (SceneNode* n = node; n; n = n->parent()) {
    if (!listContainsId(n->id())) continue;
    return world() ? world()->findSceneNodeById(n->id()) : n;
  }
  return nullptr;
}

void Light::resolveReferences() {
  World* w = world();
  if (!w) return;
  for (const WideString& name : nodeNames_) {
    // The listed name Box is looked up as BoxTransform; a name without a match adds nothing.
    WideString full = name;
    full.append(u"Transform");
    if (const SceneNode* node = w->findSceneNode(full)) insertSorted(nodeIds_, node->id());
  }
}

void Light::visitFields(PayloadFields& v) {
  SceneNode::visitFields(v);
  auto flags = static_cast<uint8_t>((parallel_ ? kParallelBit : 0) | (shadowCaster_ ? kShadowCasterBit : 0));
  if (v.u8("flags", flags)) {
    setParallel((flags & kParallelBit) != 0);
    setShadowCaster((flags & kShadowCasterBit) != 0);
  }
  v.rgb("color", color_);
  float f = brightness_;
  if (v.f32("brightness", f)) setBrightness(f);
  f = beamWidth_;
  if (v.f32("beamWidth", f)) setBeamWidth(f);
  f = innerBeamWidth_;
  if (v.f32("innerBeamWidth", f)) setInnerBeamWidth(f);
  auto decay = static_cast<uint8_t>(decay_);
  if (v.u8("decay", decay)) setDecay(decay);
  f = decayStart_;
  if (v.f32("decayStart", f)) setDecayStart(f);
  auto lighting = static_cast<uint8_t>((diffuse_ ? kDiffuseBit : 0) | (specular_ ? kSpecularBit : 0));
  if (v.u8("lighting", lighting)) {
    setDiffuse((lighting & kDiffuseBit) != 0);
    setSpecular((lighting & kSpecularBit) != 0);
  }
  // The include/exclude list, resolved against the scene tree once the world
  // is ready; its flag is stored only when the list is not empty.
  auto count = static_cast<uint32_t>(nodeNames_.size());
  const bool listed = v.list("nodeNames", count, kMinStringBytes);
  std::vector<WideString> names;
  for (uint32_t i = 0; i < count; ++i) {
    v.element(i);
    WideString name = v.incoming() ? WideString() : nodeNames_[i];
    // A failed read ends the loop, and the names read before it are kept.
    if (!v.str(nullptr, name) && v.incoming()) break;
    names.push_back(std::move(name));
  }
  v.endList();
  if (listed) nodeNames_ = std::move(names);
  if (count > 0) v.boolean("exclude", exclude_);
}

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
