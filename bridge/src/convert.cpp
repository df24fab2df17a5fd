#include "bridge/convert.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/messages.h"
#include "glue.h"
#include "scene/peer_link.h"
#include "scene/world_object.h"

namespace kwm::bridge {
namespace {

using namespace glue;

int32_t channelOut(float value) {
  const float scaled = std::nearbyint(value * 255.0f);
  // NaN fails both comparisons and so also reads 255.
  if (!(scaled >= 0.0f && scaled <= 255.0f)) return 255;
  return static_cast<int32_t>(scaled);
}

float channelIn(int32_t value, int shift) { return static_cast<float>((value >> shift) & 0xFF) / 255.0f; }

// The wrapper class's path in the package; empty for none.
std::string wrapperPath(scene::WrapperClass wrapper) {
  const char* name = scene::wrapperClassName(wrapper);
  return name ? std::string("com/talvora/kwm22/") + name : std::string();
}

const ClassEntry* classEntry(const std::string& path) {
  if (path.empty()) return nullptr;
  for (size_t i = 0; i < kClassCount; ++i)
    if (path == kClasses[i].path) return &kClasses[i];
  return nullptr;
}

jref handOverAs(JRIEnv* env, uint32_t handle, const std::string& path) {
  if (!env) return nullptr;
  const ClassEntry* entry = classEntry(path);
  if (!entry || !*entry->clazz || !entry->init || *entry->init == JRI_NO_ID) return nullptr;
  const JRIFieldID peerField = binding_com_talvora_kwm22_KWMObject.f_m_peer;
  if (peerField == JRI_NO_ID) return nullptr;
  // The table mutex is held from the lookup until the reference is taken, so
  // the object cannot go (and dispose the cached reference) in between.
  std::lock_guard lock(scene::handleTableMutex());
  scene::HandleTarget target = scene::lookUpHandle(handle);
  if (!target.object || !target.link) return nullptr;
  if (void* cached = target.link->globalRef()) return env->functions->getGlobalRef(env, cached);
  jref clazz = env->functions->getGlobalRef(env, *entry->clazz);
  jref wrapper = env->functions->newObject(env, clazz, *entry->init, nullptr);
  if (!wrapper) return nullptr;
  env->functions->setIntField(env, wrapper, peerField, static_cast<int32_t>(handle));
  target.link->setGlobalRef(env->functions->newGlobalRef(env, wrapper));
  return wrapper;
}

}  // namespace

WideString wideFromJava(JRIEnv* env, jref string) {
  if (!env || !string) return WideString();
  const int32_t length = env->functions->getStringLength(env, string);
  if (length <= 0) return WideString();
  std::vector<uint16_t> units(static_cast<size_t>(length));
  const int32_t total = env->functions->getStringChars(env, string, units.data(), length);
  const size_t copied = static_cast<size_t>(total < length ? total : length);
  std::u16string text(copied, u'\0');
  for (size_t i = 0; i < copied; ++i) text[i] = static_cast<char16_t>(units[i]);
  return WideString(text);
}

jref javaFromWide(JRIEnv* env, const WideString& text) {
  if (!env || text.size() == 0) return nullptr;
  std::vector<uint16_t> units(text.size());
  for (size_t i = 0; i < text.size(); ++i) units[i] = static_cast<uint16_t>(text[i]);
  return env->functions->newString(env, units.data(), static_cast<int32_t>(units.size()));
}

ColorRGB colourFromInt(int32_t value) {
  return ColorRGB{channelIn(value, 16), channelIn(value, 8), channelIn(value, 0)};
}

int32_t intFromColour(const ColorRGB& colour) {
  return (channelOut(colour.r) << 16) | (channelOut(colour.g) << 8) | channelOut(colour.b);
}

ColorRGBA colourFromArgb(int32_t value) {
  return ColorRGBA{channelIn(value, 16), channelIn(value, 8), channelIn(value, 0), channelIn(value, 24)};
}

int32_t argbFromColour(const ColorRGBA& colour) {
  const uint32_t argb = (static_cast<uint32_t>(channelOut(colour.a)) << 24) |
                        (static_cast<uint32_t>(channelOut(colour.r)) << 16) |
                        (static_cast<uint32_t>(channelOut(colour.g)) << 8) |
                        static_cast<uint32_t>(channelOut(colour.b));
  return static_cast<int32_t>(argb);
}

jref newVector(JRIEnv* env, float x, float y, float z) {
  if (!env) return nullptr;
  const auto& b = binding_com_talvora_kwm22_Vector3D;
  if (!b.clazz || b.m_new == JRI_NO_ID || b.m_setX == JRI_NO_ID || b.m_setY == JRI_NO_ID ||
      b.m_setZ == JRI_NO_ID)
    return nullptr;
  jref vector = env->functions->newObject(env, env->functions->getGlobalRef(env, b.clazz), b.m_new, nullptr);
  if (!vector || env->functions->exceptionCheck(env)) return nullptr;
  // Each setter is Java code: one that threw leaves its exception for the
  // script and no half-made vector.
  const JRIMethodID setters[3] = {b.m_setX, b.m_setY, b.m_setZ};
  const float values[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    JRIValue arg;
    arg.f = values[i];
    env->functions->callVoidMethod(env, vector, setters[i], &arg);
    if (env->functions->exceptionCheck(env)) return nullptr;
  }
  return vector;
}

jref handOver(JRIEnv* env, uint32_t handle, scene::WrapperClass wrapper) {
  return handOverAs(env, handle, wrapperPath(wrapper));
}

bool vectorFromJava(JRIEnv* env, jref vector, Vec3& out) {
  if (!env || !vector) return false;
  const auto& b = binding_com_talvora_kwm22_IVector3D;
  if (!b.clazz || b.m_getX == JRI_NO_ID || b.m_getY == JRI_NO_ID || b.m_getZ == JRI_NO_ID) return false;
  const JRIMethodID getters[3] = {b.m_getX, b.m_getY, b.m_getZ};
  float values[3];
  for (int i = 0; i < 3; ++i) {
    values[i] = env->functions->callFloatMethod(env, vector, getters[i], nullptr);
    if (env->functions->exceptionCheck(env)) return false;
  }
  out = Vec3{values[0], values[1], values[2]};
  return true;
}

bool vectorArgument(JRIEnv* env, jref vector, Vec3& out) {
  if (!vector) {
    postMessage(env, kIllegalArgument, 111);
    return false;
  }
  return vectorFromJava(env, vector, out);
}

Handout handoutOf(scene::WorldObject* object) {
  if (!object) return {};
  const scene::KindInfo* info = scene::kindInfo(object->kind());
  if (!info || info->wrapper == scene::WrapperClass::none) return {};
  return Handout{object->peerLink().handle(object, object->kind()), info->wrapper};
}

jref handOver(JRIEnv* env, const Handout& handout) {
  return handout.handle ? handOver(env, handout.handle, handout.wrapper) : nullptr;
}

jref handOverWorld(JRIEnv* env, uint32_t handle) {
  return handOverAs(env, handle, "com/talvora/kwm22/World");
}

}  // namespace kwm::bridge
