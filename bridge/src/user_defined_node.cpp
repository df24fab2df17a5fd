// The natives of com/talvora/kwm22/UserDefinedNode: name/value text
// properties. The renderer ignores the node, so no change asks for a redraw.
#include "scene/user_defined_node.h"

#include <cstdint>
#include <optional>

#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"

using namespace kwm::bridge;
using kwm::WideString;
using kwm::scene::UserDefinedNode;

namespace {

// A property's text, null when there is none (an index outside the list, a
// name not found) or when it is empty.
jref textOf(JRIEnv* env, jref self, const std::function<std::optional<WideString>(UserDefinedNode&)>& read) {
  // If the callback does not run, text stays unset and the script gets null, the same answer as
  // for a property that is not there.
  std::optional<WideString> text;
  withObjectAs<UserDefinedNode>(env, self, [&](UserDefinedNode& node) { text = read(node); });
  // The Java string is made from the copy in text once withObjectAs has returned, so no script
  // object is created inside the callback.
  return text ? javaFromWide(env, *text) : nullptr;
}

// Runs a change that reports whether it took effect and turns that into 1 or 0. done starts false,
// so when no node is reached the answer is 0, just as for a change the node turned down.
NPBool answer(JRIEnv* env, jref self, const std::function<bool(UserDefinedNode&)>& change) {
  bool done = false;
  withObjectAs<UserDefinedNode>(env, self, [&](UserDefinedNode& node) { done = change(node); });
  return done ? 1 : 0;
}

}  // namespace

extern "C" {

NPBool native_com_talvora_kwm22_UserDefinedNode_addProperty(JRIEnv* env, jref self, jref name, jref value) {
  // Both texts are converted before the node is looked up. They belong to this call and are not
  // read again, so the lambda moves them into the node instead of copying.
  WideString n = wideFromJava(env, name), v = wideFromJava(env, value);
  return answer(env, self, [&](UserDefinedNode& node) { return node.add(std::move(n), std::move(v)); });
}

int32_t native_com_talvora_kwm22_UserDefinedNode_getNumProperties(JRIEnv* env, jref self) {
  return readAs<UserDefinedNode, int32_t>(env, self, [](UserDefinedNode& node) { return node.count(); });
}

jref native_com_talvora_kwm22_UserDefinedNode_getPropName(JRIEnv* env, jref self, int32_t index) {
  // The index goes to the node as given, negative ones included. One outside the list comes back
  // as null from textOf, and no exception is posted here.
  return textOf(env, self, [&](UserDefinedNode& node) { return node.nameAt(index); });
}

jref native_com_talvora_kwm22_UserDefinedNode_getValue(JRIEnv* env, jref self, jref name) {
  const WideString wanted = wideFromJava(env, name);
  return textOf(env, self, [&](UserDefinedNode& node) { return node.valueOf(wanted); });
}

jref native_com_talvora_kwm22_UserDefinedNode_getValueByIndex(JRIEnv* env, jref self, int32_t index) {
  return textOf(env, self, [&](UserDefinedNode& node) { return node.valueAt(index); });
}

NPBool native_com_talvora_kwm22_UserDefinedNode_removeProperty(JRIEnv* env, jref self, jref name) {
  const WideString wanted = wideFromJava(env, name);
  return answer(env, self, [&](UserDefinedNode& node) { return node.remove(wanted); });
}

NPBool native_com_talvora_kwm22_UserDefinedNode_removePropertyByIndex(JRIEnv* env, jref self, int32_t index) {
  // Like the lookups by index, this leaves the range check to the node, whose bool becomes the 1
  // or 0 the script sees.
  return answer(env, self, [&](UserDefinedNode& node) { return node.removeAt(index); });
}

void native_com_talvora_kwm22_UserDefinedNode_setPropName(JRIEnv* env, jref self, int32_t index, jref name) {
  WideString text = wideFromJava(env, name);
  // The result of withObjectAs is dropped and the native returns nothing, so a script is not told
  // when no node was reached.
  withObjectAs<UserDefinedNode>(env, self,
                                [&](UserDefinedNode& node) { node.setNameAt(index, std::move(text)); });
}

void native_com_talvora_kwm22_UserDefinedNode_setValue(JRIEnv* env, jref self, jref name, jref value) {
  const WideString n = wideFromJava(env, name), v = wideFromJava(env, value);
  // n and v are const and are passed on without a move, unlike the texts in addProperty and the
  // two setters by index.
  withObjectAs<UserDefinedNode>(env, self, [&](UserDefinedNode& node) { node.setValueOf(n, v); });
}

void native_com_talvora_kwm22_UserDefinedNode_setValueByIndex(JRIEnv* env, jref self, int32_t index,
                                                              jref value) {
  WideString text = wideFromJava(env, value);
  withObjectAs<UserDefinedNode>(env, self,
                                [&](UserDefinedNode& node) { node.setValueAt(index, std::move(text)); });
}

}  // extern "C"
