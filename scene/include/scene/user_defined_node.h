// UserDefinedNode: a leaf node carrying name/value text properties for page
// scripts. The renderer ignores it.
#pragma once

#include <optional>
#include <vector>

#include "core/wide_string.h"
#include "scene/scene_node.h"

namespace kwm::scene {

class UserDefinedNode : public SceneNode {
 public:
  UserDefinedNode() = default;

  ObjectKind kind() const override { return ObjectKind::userDefinedNode; }

  // Property i is (names[i], values[i]); names need not be unique and keep
  // the file order followed by additions. Names compare exactly.
  int count() const { return static_cast<int>(names_.size()); }
  // Empty outside 0..count-1.
  std::optional<WideString> nameAt(int index) const;
  std::optional<WideString> valueAt(int index) const;
  // Ignored outside 0..count-1.
  void setNameAt(int index, WideString name);
  void setValueAt(int index, WideString value);
  // The value of the first property with the name.
  std::optional<WideString> valueOf(const WideString& name) const;
  // Every property with the name gets the value.
  void setValueOf(const WideString& name, const WideString& value);
  // Appends the pair when both are non-empty, even when the name exists.
  bool add(WideString name, WideString value);
  // The first property with the name.
  bool remove(const WideString& name);
  bool removeAt(int index);

  void visitFields(PayloadFields& v) override;

 protected:
  void copyFieldsTo(WorldObject& copy) const override;

 private:
  bool valid(int index) const { return index >= 0 && index < count(); }

  std::vector<WideString> names_;
  std::vector<WideString> values_;
};

}  // namespace kwm::scene
