// Light: a leaf node that lights the scene, with its include/exclude list.
//
// The list holds node ids, sorted ascending, so that the renderer can ask for
// each subtree whether the light reaches it by bisection. The world file names
// the listed nodes instead; the names are resolved into ids once, when the
// world is installed (resolveReferences).
#pragma once

#include <cstdint>
#include <vector>

#include "core/color.h"
#include "core/wide_string.h"
#include "scene/scene_node.h"

namespace kwm::scene {

class Light : public SceneNode {
 public:
  Light() = default;

  ObjectKind kind() const override { return ObjectKind::light; }

  bool parallel() const { return parallel_; }
  void setParallel(bool b) { parallel_ = b; }
  bool shadowCaster() const { return shadowCaster_; }
  void setShadowCaster(bool b) { shadowCaster_ = b; }
  const ColorRGB& color() const { return color_; }
  void setColor(const ColorRGB& c) { color_ = c; }
  // The four below store max(value, 0).
  float brightness() const { return brightness_; }
  void setBrightness(float b);
  float beamWidth() const { return beamWidth_; }
  void setBeamWidth(float w);
  float innerBeamWidth() const { return innerBeamWidth_; }
  void setInnerBeamWidth(float w);
  float decayStart() const { return decayStart_; }
  void setDecayStart(float s);
  // 0..2 for scripts; stored as given.
  int32_t decay() const { return decay_; }
  void setDecay(int32_t d) { decay_ = d; }
  bool diffuse() const { return diffuse_; }
  void setDiffuse(bool b) { diffuse_ = b; }
  bool specular() const { return specular_; }
  void setSpecular(bool b) { specular_ = b; }

  // --- The node list ---
  // True: the listed subtrees are left out; false: only they are lit.
  bool exclude() const { return exclude_; }
  void setExclude(bool b) { exclude_ = b; }
  // By the node's id. Adding an id already present, or a null node, does
  // nothing; false then.
  bool listAdd(const SceneNode* node);
  bool listRemove(const SceneNode* node);
  bool listContains(const SceneNode* node) const;
  bool listContainsId(int32_t id) const;
  void listClear() { nodeIds_.clear(); }
  bool listIsEmpty() const { return nodeIds_.empty(); }
  const std::vector<int32_t>& listIds() const { return nodeIds_; }
  // The node itself or its nearest ancestor whose id is listed, found again
  // in the world's scene tree by that id (the node as found, without a
  // world); null when none.
  SceneNode* listFindAncestorOf(SceneNode* node) const;

  // The names read from the world file; kept and written back.
  const std::vector<WideString>& nodeNames() const { return nodeNames_; }
  void setNodeNames(std::vector<WideString> names) { nodeNames_ = std::move(names); }
  // Each name with "Transform" appended is looked up among the world's scene
  // nodes and, when found, its id joins the list. An id already listed is not
  // added twice, so that one removal always takes a node out again.
  void resolveReferences() override;

  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  bool parallel_ = false;
  bool shadowCaster_ = false;
  ColorRGB color_{1.0f, 1.0f, 1.0f};
  float brightness_ = 1.0f;
  float beamWidth_ = 200.0f;
  float innerBeamWidth_ = 0.5f;
  int32_t decay_ = 1;
  float decayStart_ = 1.0f;
  bool diffuse_ = true;
  bool specular_ = true;
  bool exclude_ = true;
  std::vector<int32_t> nodeIds_;
  std::vector<WideString> nodeNames_;
};

}  // namespace kwm::scene
