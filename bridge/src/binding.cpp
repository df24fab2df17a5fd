#include "bridge/binding.h"

#include <cstring>

#include "bridge/bridge.h"
#include "bridge/listener_dispatcher.h"
#include "bridge/ui_calls.h"
#include "browser_funcs.h"
#include "glue.h"
#include "plugin_instance.h"
#include "scene/peer_link.h"
#include "scripting.h"

namespace kwm::bridge {
namespace {

constexpr const char* kPluginClassPath = "com/talvora/kwm22/KWMPlugin";

void postClassNotFound(JRIEnv* env, const char* path) {
  postException(env, "java/lang/ClassNotFoundException", path);
}

// Wrapper references go when their engine object goes, on whatever thread
// that is, through that thread's environment. Without one (the browser has
// let go of Java) the reference cannot be disposed and is left to the VM.
void disposeWrapperRef(void* ref) {
  if (JRIEnv* env = callingEnv()) env->functions->disposeGlobalRef(env, static_cast<JRIGlobalRef>(ref));
}

}  // namespace

JRIEnv* callingEnv() { return NPN_GetJavaEnv(); }

void postException(JRIEnv* env, const char* exceptionClass, const char* message) {
  if (!env) return;
  jref clazz = env->functions->findClass(env, exceptionClass);
  if (!clazz) return;
  env->functions->throwNew(env, clazz, message);
}

jref useClass(JRIEnv* env, const char* path, JRIGlobalRef& clazz, const IdSpec* ids, size_t count) {
  if (!env) return nullptr;
  if (clazz) return env->functions->getGlobalRef(env, clazz);
  jref found = env->functions->findClass(env, path);
  if (!found) {
    postClassNotFound(env, path);
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) {
    const IdSpec& id = ids[i];
    if (!id.out) continue;
    *id.out = id.field ? env->functions->getFieldID(env, found, id.name, id.signature)
                       : env->functions->getMethodID(env, found, id.name, id.signature);
  }
  clazz = env->functions->newGlobalRef(env, found);
  return found;
}

bool registerClassNatives(JRIEnv* env, const char* path, const JRINativeMethod* natives, int32_t count) {
  if (!env) return false;
  jref found = env->functions->findClass(env, path);
  if (!found) {
    postClassNotFound(env, path);
    return false;
  }
  if (count > 0) env->functions->registerNatives(env, found, natives, count);
  return true;
}

void unregisterClassNatives(JRIEnv* env, JRIGlobalRef clazz, int32_t count) {
  if (!env || !clazz || count == 0) return;
  env->functions->unregisterNatives(env, env->functions->getGlobalRef(env, clazz));
}

JRIGlobalRef bindClasses(JRIEnv* env) {
  if (!env) return nullptr;
  scene::setGlobalRefDisposer(&disposeWrapperRef);
  openUiCaller();
  JRIGlobalRef plugin = nullptr;
  for (size_t i = 0; i < glue::kClassCount; ++i) {
    const glue::ClassEntry& entry = glue::kClasses[i];
    // The VM finds each native through its registration, so the bind step
    // registers: the class's natives are then reachable whatever library
    // search the VM would otherwise do.
    if (entry.registerNatives(env) && std::strcmp(entry.path, kPluginClassPath) == 0) plugin = *entry.clazz;
  }
  return plugin;
}

void unbindClasses(JRIEnv* env) {
  if (!env) return;
  for (size_t i = 0; i < glue::kClassCount; ++i) glue::kClasses[i].unregisterNatives(env);
  closeUiCaller();
}

}  // namespace kwm::bridge

namespace kwm::bridge {

namespace {

std::unique_ptr<host::ScriptingPart> createScriptingPart(host::PluginInstance& instance) {
  return std::make_unique<ListenerDispatcher>(instance);
}

}  // namespace

void attachBridge() {
  static const host::ScriptingBinder binder{&bindClasses, &unbindClasses, &createScriptingPart};
  host::setScriptingBinder(&binder);
}

}  // namespace kwm::bridge
