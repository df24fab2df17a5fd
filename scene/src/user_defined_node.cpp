/*
 * Keeps an ordered list of name and value pairs on a node, held in two parallel vectors where
 * equal indexes belong together. Edits must change both vectors alike, and loading and saving
 * share visitFields. Names may repeat, which the lookups by name treat differently.
 */
#include "scene/user_defined_node.h"

#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "scene/payload_fields.h"

namespace kwm::scene {
namespace {

// Two strings of one 0 unit each.
constexpr size_t kMinPairBytes = 4;

}  // namespace

std::optional<WideString> UserDefinedNode::nameAt(int index) const {
  if (!valid(index)) return std::nullopt;
  return names_[static_cast<size_t>(index)];
}

std::optional<WideString> UserDefinedNode::valueAt(int index) const {
  if (!valid(index)) return std::nullopt;
  return values_[static_cast<size_t>(index)];
}

void UserDefinedNode::setNameAt(int index, WideString name) {
  if (valid(index)) names_[static_cast<size_t>(index)] = std::move(name);
}

void UserDefinedNode::setValueAt(int index, WideString value) {
  if (valid(index)) values_[static_cast<size_t>(index)] = std::move(value);
}

// Returns the first match, whereas setValueOf changes every pair with that name and remove drops
// just the first.
std::optional<WideString> UserDefinedNode::valueOf(const WideString& name) const {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return values_[i];
  return std::nullopt;
}

void UserDefinedNode::setValueOf(const WideString& name, const WideString& value) {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) values_[i] = value;
}

// Refuses an empty name or value, leaving both vectors as they were. Loading and the setters do
// not apply this rule.
bool UserDefinedNode::add(WideString name, WideString value) {
  if (name.empty() || value.empty()) return false;
  names_.push_back(std::move(name));
  values_.push_back(std::move(value));
  return true;
}

bool UserDefinedNode::remove(const WideString& name) {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == name) return removeAt(static_cast<int>(i));
  return false;
}

bool UserDefinedNode::removeAt(int index) {
  if (!valid(index)) return false;
  names_.erase(names_.begin() + index);
  values_.erase(values_.begin() + index);
  return true;
}

void UserDefinedNode::visitFields(PayloadFields& v) {
  // No node header: the node is never drawn.
  auto count = static_cast<uint32_t>(names_.size());
  // True when a count was read, so the old pairs make way for the new ones. When writing, or after
  // a failed read, they stay.
  if (v.list("properties", count, kMinPairBytes)) {
    names_.clear();
    values_.clear();
  }
  const bool in = v.incoming();
  for (uint32_t i = 0; i < count; ++i) {
    v.element(i);
    // While reading, the vectors have just been cleared, so indexing them here would run past
    // their end.
    WideString name = in ? WideString() : names_[i];
    WideString value = in ? WideString() : values_[i];
    bool got = v.str("name", name);
    // The call stands before "&& got" so that the value is visited even if the name returned
    // false, as it does when writing.
    got = v.str("value", value) && got;
    // Also taken for each pair when writing; otherwise saving would append copies to the lists.
    if (!got) continue;
    names_.push_back(std::move(name));
    values_.push_back(std::move(value));
  }
  v.endList();
}

// The cast requires the copy to be a UserDefinedNode.
void UserDefinedNode::copyFieldsTo(WorldObject& copy) const {
  SceneNode::copyFieldsTo(copy);
  auto& u = static_cast<UserDefinedNode&>(copy);
  u.names_ = names_;
  u.values_ = values_;
}

}  // namespace kwm::scene
