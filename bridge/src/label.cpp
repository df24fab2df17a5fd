// The natives of com/talvora/kwm22/Label. Every one is a plain accessor: the
// renderer gives each stored value its meaning (scene/label.h).
#include "scene/label.h"

#include <cstdint>

#include "bridge/convert.h"
#include "bridge/peer.h"
#include "glue.h"

using namespace kwm::bridge;
using kwm::Float2;
using kwm::Vec3;
using kwm::scene::Label;

namespace {

int32_t readInt(JRIEnv* env, jref self, int32_t (Label::*get)() const) {
  return readAs<Label, int32_t>(env, self, [&](Label& label) { return (label.*get)(); });
}
void storeInt(JRIEnv* env, jref self, void (Label::*set)(int32_t), int32_t value) {
  changeAs<Label>(env, self, [&](Label& label) { (label.*set)(value); });
}

// The 2D values come back as vectors with z = 0.
jref read2D(JRIEnv* env, jref self, const Float2& (Label::*get)() const) {
  Float2 v;
  if (!withObjectAs<Label>(env, self, [&](Label& label) { v = (label.*get)(); })) return nullptr;
  return newVector(env, v.x, v.y, 0.0f);
}
jref read3D(JRIEnv* env, jref self, const Vec3& (Label::*get)() const) {
  Vec3 v;
  if (!withObjectAs<Label>(env, self, [&](Label& label) { v = (label.*get)(); })) return nullptr;
  return newVector(env, v);
}
void store2D(JRIEnv* env, jref self, void (Label::*set)(const Float2&), float x, float y) {
  changeAs<Label>(env, self, [&](Label& label) { (label.*set)(Float2{x, y}); });
}
// A vector argument's z is ignored.
void store2D(JRIEnv* env, jref self, void (Label::*set)(const Float2&), jref vector) {
  Vec3 v;
  if (vectorArgument(env, vector, v)) store2D(env, self, set, v.x, v.y);
}
void store3D(JRIEnv* env, jref self, void (Label::*set)(const Vec3&), Vec3 v) {
  changeAs<Label>(env, self, [&](Label& label) { (label.*set)(v); });
}
void store3D(JRIEnv* env, jref self, void (Label::*set)(const Vec3&), jref vector) {
  Vec3 v;
  if (vectorArgument(env, vector, v)) store3D(env, self, set, v);
}

}  // namespace

extern "C" {

int32_t native_com_talvora_kwm22_Label_getAlignment(JRIEnv* env, jref self) {
  return readInt(env, self, &Label::alignment);
}
int32_t native_com_talvora_kwm22_Label_getAttachMode(JRIEnv* env, jref self) {
  return readInt(env, self, &Label::attachMode);
}
int32_t native_com_talvora_kwm22_Label_getLineColor(JRIEnv* env, jref self) {
  return readAs<Label, int32_t>(env, self, [](Label& label) { return argbFromColour(label.lineColor()); });
}
int32_t native_com_talvora_kwm22_Label_getLineMode(JRIEnv* env, jref self) {
  return readInt(env, self, &Label::lineMode);
}
int32_t native_com_talvora_kwm22_Label_getLineWidth(JRIEnv* env, jref self) {
  return readInt(env, self, &Label::lineWidth);
}
jref native_com_talvora_kwm22_Label_getOffset2D(JRIEnv* env, jref self) {
  return read2D(env, self, &Label::offset2D);
}
jref native_com_talvora_kwm22_Label_getOffset3D(JRIEnv* env, jref self) {
  return read3D(env, self, &Label::offset3D);
}
jref native_com_talvora_kwm22_Label_getSize(JRIEnv* env, jref self) {
  return read2D(env, self, &Label::size);
}
jref native_com_talvora_kwm22_Label_getTargetOffset2D(JRIEnv* env, jref self) {
  return read2D(env, self, &Label::targetOffset2D);
}
jref native_com_talvora_kwm22_Label_getTargetOffset3D(JRIEnv* env, jref self) {
  return read3D(env, self, &Label::targetOffset3D);
}

void native_com_talvora_kwm22_Label_setAlignment(JRIEnv* env, jref self, int32_t value) {
  storeInt(env, self, &Label::setAlignment, value);
}
void native_com_talvora_kwm22_Label_setAttachMode(JRIEnv* env, jref self, int32_t value) {
  storeInt(env, self, &Label::setAttachMode, value);
}
void native_com_talvora_kwm22_Label_setLineColor(JRIEnv* env, jref self, int32_t argb) {
  changeAs<Label>(env, self, [&](Label& label) { label.setLineColor(colourFromArgb(argb)); });
}
void native_com_talvora_kwm22_Label_setLineMode(JRIEnv* env, jref self, int32_t value) {
  storeInt(env, self, &Label::setLineMode, value);
}
void native_com_talvora_kwm22_Label_setLineWidth(JRIEnv* env, jref self, int32_t value) {
  storeInt(env, self, &Label::setLineWidth, value);
}
void native_com_talvora_kwm22_Label_setOffset2D(JRIEnv* env, jref self, jref v) {
  store2D(env, self, &Label::setOffset2D, v);
}
void native_com_talvora_kwm22_Label_setOffset2DXY(JRIEnv* env, jref self, int32_t x, int32_t y) {
  store2D(env, self, &Label::setOffset2D, static_cast<float>(x), static_cast<float>(y));
}
void native_com_talvora_kwm22_Label_setOffset3D(JRIEnv* env, jref self, jref v) {
  store3D(env, self, &Label::setOffset3D, v);
}
void native_com_talvora_kwm22_Label_setOffset3DXYZ(JRIEnv* env, jref self, float x, float y, float z) {
  store3D(env, self, &Label::setOffset3D, Vec3{x, y, z});
}
void native_com_talvora_kwm22_Label_setSize(JRIEnv* env, jref self, jref v) {
  store2D(env, self, &Label::setSize, v);
}
void native_com_talvora_kwm22_Label_setSizeXY(JRIEnv* env, jref self, int32_t width, int32_t height) {
  store2D(env, self, &Label::setSize, static_cast<float>(width), static_cast<float>(height));
}
void native_com_talvora_kwm22_Label_setTargetOffset2D(JRIEnv* env, jref self, jref v) {
  store2D(env, self, &Label::setTargetOffset2D, v);
}
void native_com_talvora_kwm22_Label_setTargetOffset2DXY(JRIEnv* env, jref self, int32_t x, int32_t y) {
  store2D(env, self, &Label::setTargetOffset2D, static_cast<float>(x), static_cast<float>(y));
}
void native_com_talvora_kwm22_Label_setTargetOffset3D(JRIEnv* env, jref self, jref v) {
  store3D(env, self, &Label::setTargetOffset3D, v);
}
void native_com_talvora_kwm22_Label_setTargetOffset3DXYZ(JRIEnv* env, jref self, float x, float y, float z) {
  store3D(env, self, &Label::setTargetOffset3D, Vec3{x, y, z});
}

}  // extern "C"
