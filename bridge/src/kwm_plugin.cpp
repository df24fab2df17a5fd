// The natives of com/talvora/kwm22/KWMPlugin.
//
// A plug-in object names its instance by its peer (Plugin.getPeer), which the
// browser resolves to the instance record of a live embed; any other value,
// forged or stale, finds nothing and the call does nothing (no exception:
// a page's objects outliving their embed stay harmless). The instance lives
// on the UI thread and may go there at any moment, so every operation on it
// runs there, sent through the module's caller while the script's thread
// waits; the values that need the script's own environment (wrappers,
// strings, vectors) are made back on the calling thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/binding.h"
#include "bridge/convert.h"
#include "bridge/listener_dispatcher.h"
#include "bridge/messages.h"
#include "bridge/ui_calls.h"
#include "glue.h"
#include "images/image_cursor.h"
#include "loop/locks.h"
#include "loop/module_state.h"
#include "plugin_instance.h"
#include "scene/peer_link.h"
#include "scene/world.h"

namespace kwm::bridge {
namespace {

using host::PluginInstance;
using namespace glue;

constexpr int32_t kVerMajor = 2;
constexpr int32_t kVerMinor = 2;
constexpr int32_t kVerBuild = 5011;

// The peer of this plug-in object; a Java exception from getPeer stays pending.
bool peerOf(JRIEnv* env, jref self, int32_t& peer) {
  const JRIMethodID getPeer = binding_netscape_plugin_Plugin.m_getPeer;
  if (!env || !self || getPeer == JRI_NO_ID) return false;
  peer = env->functions->callIntMethod(env, self, getPeer, nullptr);
  return !env->functions->exceptionCheck(env);
}

// Runs work(instance) on the UI thread for the embed this object stands for;
// false, with nothing run, when there is none.
template <typename Work>
bool withInstance(JRIEnv* env, jref self, Work&& work) {
  int32_t peer = 0;
  if (!peerOf(env, self, peer)) return false;
  bool found = false;
  runOnUiThread([&] {
    NPP npp = env->functions->instanceForPeer(env, peer);
    PluginInstance* instance = host::pluginInstanceOf(npp);
    if (!instance || instance->isShuttingDown()) return;
    found = true;
    work(*instance);
  });
  return found;
}

// A value read from the instance; `fallback` when there is none.
template <typename T, typename Read>
T readInstance(JRIEnv* env, jref self, T fallback, Read&& read) {
  T value = fallback;
  withInstance(env, self, [&](PluginInstance& instance) { value = read(instance); });
  return value;
}

// The renderer's statistics, read through `read`; 0 without a renderer.
template <typename T, typename Read>
T readStatistics(JRIEnv* env, jref self, Read&& read) {
  return readInstance<T>(env, self, T{}, [&](PluginInstance& instance) {
    renderer::Renderer* renderer = instance.renderer();
    return renderer ? read(renderer->statistics()) : T{};
  });
}

// A renderer setting changed through the host, which sets it under the world
// lock (the update thread reads the settings as it renders), then the world
// is drawn again with it.
void changeRenderer(JRIEnv* env, jref self, std::optional<bool> antialiased, std::optional<bool> dithered) {
  withInstance(env, self, [&](PluginInstance& instance) {
    instance.setRendererQuality(antialiased, dithered);
    if (kwm::scene::World* world = instance.currentWorld()) world->requestUpdate();
  });
}

// A renderer setting, read under the world lock for the same reason.
bool readRenderer(JRIEnv* env, jref self, bool (renderer::Renderer::*flag)() const) {
  return readInstance<bool>(env, self, false, [&](PluginInstance& instance) {
    renderer::Renderer* renderer = instance.renderer();
    if (!renderer) return false;
    kwm::scene::World* world = instance.currentWorld();
    std::optional<loop::WorldLock> lock;
    if (world) lock.emplace(world->lockHandle());
    return (renderer->*flag)();
  });
}

// The message of setCustomMouseCursor's result code.
uint32_t cursorMessage(int32_t code) {
  switch (code) {
    case kwm::images::kCursorNoImage:
      return 600;
    case kwm::images::kCursorNotAvailable:
      return 601;
    case kwm::images::kCursorBadFrame:
      return 602;
    case kwm::images::kCursorBadHotspotX:
      return 603;
    case kwm::images::kCursorBadHotspotY:
      return 604;
    default:
      return 101;
  }
}

}  // namespace
}  // namespace kwm::bridge

using namespace kwm::bridge;
using kwm::host::PluginInstance;

extern "C" {

int32_t native_com_talvora_kwm22_KWMPlugin_addListener(JRIEnv* env, jref self, jref listener) {
  if (!env) return 0;
  if (!listener) {
    postMessage(env, kIllegalArgument, 111);
    return 0;
  }
  JRIGlobalRef ref = env->functions->newGlobalRef(env, listener);
  if (!ref) return 0;
  int32_t index = 0;
  bool kept = false;
  // On the UI thread, where the list is read: a late listener's catch-up
  // events run there before this returns.
  withInstance(env, self, [&](PluginInstance& instance) {
    ListenerDispatcher* dispatcher = dispatcherOf(instance.scriptingPart());
    if (!dispatcher) return;
    std::unique_ptr<Listener> proxy = makeJavaListener(ref);
    if (!proxy) return;
    kept = true;
    index = dispatcher->addListener(std::move(proxy));
  });
  if (!kept) env->functions->disposeGlobalRef(env, ref);
  return index;
}

void native_com_talvora_kwm22_KWMPlugin_removeListener(JRIEnv* env, jref self, int32_t index) {
  withInstance(env, self, [&](PluginInstance& instance) {
    if (ListenerDispatcher* dispatcher = dispatcherOf(instance.scriptingPart()))
      dispatcher->removeListener(index);
  });
}

jref native_com_talvora_kwm22_KWMPlugin_createVector(JRIEnv* env, jref, float x, float y, float z) {
  return newVector(env, x, y, z);
}

float native_com_talvora_kwm22_KWMPlugin_getAverageFrameRate(JRIEnv* env, jref self) {
  return readStatistics<float>(env, self, [](const auto& s) { return s.averageFrameRate(); });
}

float native_com_talvora_kwm22_KWMPlugin_getFrameRate(JRIEnv* env, jref self) {
  return readStatistics<float>(env, self, [](const auto& s) { return s.frameRate(); });
}

float native_com_talvora_kwm22_KWMPlugin_getProcessorUtilization(JRIEnv* env, jref self) {
  return readStatistics<float>(env, self, [](const auto& s) { return s.processorUtilization(); });
}

int32_t native_com_talvora_kwm22_KWMPlugin_getFrameCount(JRIEnv* env, jref self) {
  return readStatistics<int32_t>(env, self, [](const auto& s) { return s.frameCount(); });
}

int32_t native_com_talvora_kwm22_KWMPlugin_getTotalPolygons(JRIEnv* env, jref self) {
  return readStatistics<int32_t>(env, self, [](const auto& s) { return s.totalPolygons(); });
}

int32_t native_com_talvora_kwm22_KWMPlugin_getDrawnPolygons(JRIEnv* env, jref self) {
  return readStatistics<int32_t>(env, self, [](const auto& s) { return s.drawnPolygons(); });
}

int32_t native_com_talvora_kwm22_KWMPlugin_getDebugFeature(JRIEnv*, jref, int32_t code) {
  return static_cast<int32_t>(kwm::loop::getDebugFeature(static_cast<uint32_t>(code)));
}

void native_com_talvora_kwm22_KWMPlugin_setDebugFeature(JRIEnv*, jref, int32_t code, int32_t value) {
  kwm::loop::setDebugFeature(static_cast<uint32_t>(code), static_cast<uint32_t>(value));
}

NPBool native_com_talvora_kwm22_KWMPlugin_getDisableUpdate(JRIEnv* env, jref self) {
  return readInstance<bool>(env, self, false, [](PluginInstance& instance) {
    kwm::scene::World* world = instance.currentWorld();
    return world ? world->updatesDisabled() : false;
  });
}

void native_com_talvora_kwm22_KWMPlugin_setDisableUpdate(JRIEnv* env, jref self, NPBool disabled) {
  withInstance(env, self, [&](PluginInstance& instance) {
    if (kwm::scene::World* world = instance.currentWorld()) world->setUpdatesDisabled(disabled != 0);
  });
}

int32_t native_com_talvora_kwm22_KWMPlugin_getWidth(JRIEnv* env, jref self) {
  return readInstance<int32_t>(env, self, 0,
                               [](PluginInstance& instance) { return instance.rendererWidth(); });
}

int32_t native_com_talvora_kwm22_KWMPlugin_getHeight(JRIEnv* env, jref self) {
  return readInstance<int32_t>(env, self, 0,
                               [](PluginInstance& instance) { return instance.rendererHeight(); });
}

int32_t native_com_talvora_kwm22_KWMPlugin_getRendererFeatures(JRIEnv* env, jref self) {
  return readInstance<int32_t>(env, self, 0, [](PluginInstance& instance) {
    kwm::scene::World* world = instance.currentWorld();
    if (!world) return 0;
    kwm::loop::WorldLock lock(world->lockHandle());
    return instance.getRendererFeatures();
  });
}

void native_com_talvora_kwm22_KWMPlugin_setRendererFeatures(JRIEnv* env, jref self, int32_t features) {
  withInstance(env, self, [&](PluginInstance& instance) { instance.setRendererFeatures(features); });
}

NPBool native_com_talvora_kwm22_KWMPlugin_getTransparent(JRIEnv* env, jref self) {
  return readInstance<bool>(env, self, false,
                            [](PluginInstance& instance) { return instance.isTransparent(); });
}

void native_com_talvora_kwm22_KWMPlugin_setTransparent(JRIEnv* env, jref self, NPBool transparent) {
  withInstance(env, self, [&](PluginInstance& instance) {
    instance.setTransparent(transparent != 0);
    if (kwm::scene::World* world = instance.currentWorld()) world->requestUpdate();
  });
}

int32_t native_com_talvora_kwm22_KWMPlugin_getVerMajor(JRIEnv*, jref) { return kVerMajor; }
int32_t native_com_talvora_kwm22_KWMPlugin_getVerMinor(JRIEnv*, jref) { return kVerMinor; }
int32_t native_com_talvora_kwm22_KWMPlugin_getVerBuild(JRIEnv*, jref) { return kVerBuild; }

jref native_com_talvora_kwm22_KWMPlugin_getWorld(JRIEnv* env, jref self) {
  uint32_t handle = 0;
  withInstance(env, self, [&](PluginInstance& instance) {
    kwm::scene::World* world = instance.scriptWorld();
    if (world) handle = world->peerLink().handle(world, kwm::scene::ObjectKind::world);
  });
  return handle ? handOverWorld(env, handle) : nullptr;
}

NPBool native_com_talvora_kwm22_KWMPlugin_isAntialiased(JRIEnv* env, jref self) {
  return readRenderer(env, self, &kwm::renderer::Renderer::isAntialiased);
}

void native_com_talvora_kwm22_KWMPlugin_setAntialiased(JRIEnv* env, jref self, NPBool on) {
  changeRenderer(env, self, on != 0, std::nullopt);
}

NPBool native_com_talvora_kwm22_KWMPlugin_isDithered(JRIEnv* env, jref self) {
  return readRenderer(env, self, &kwm::renderer::Renderer::isDithered);
}

void native_com_talvora_kwm22_KWMPlugin_setDithered(JRIEnv* env, jref self, NPBool on) {
  changeRenderer(env, self, std::nullopt, on != 0);
}

NPBool native_com_talvora_kwm22_KWMPlugin_isWorldStarted(JRIEnv* env, jref self) {
  return readInstance<bool>(env, self, false,
                            [](PluginInstance& instance) { return instance.isWorldStarted(); });
}

void native_com_talvora_kwm22_KWMPlugin_setMouseCapture(JRIEnv* env, jref self) {
  withInstance(env, self, [](PluginInstance& instance) { instance.setMouseCapture(); });
}

void native_com_talvora_kwm22_KWMPlugin_releaseMouseCapture(JRIEnv* env, jref self) {
  withInstance(env, self, [](PluginInstance& instance) { instance.releaseMouseCapture(); });
}

void native_com_talvora_kwm22_KWMPlugin_setMouseCursor(JRIEnv* env, jref self, int32_t type) {
  withInstance(env, self, [&](PluginInstance& instance) { instance.setMouseCursor(type); });
}

void native_com_talvora_kwm22_KWMPlugin_setCustomMouseCursor(JRIEnv* env, jref self, jref image,
                                                             int32_t frame, int32_t x, int32_t y) {
  const kwm::WideString name = wideFromJava(env, image);
  int32_t code = 0;
  if (!withInstance(env, self, [&](PluginInstance& instance) {
        code = instance.setCustomMouseCursor(name, frame, x, y);
      }))
    return;
  if (code != kwm::images::kCursorMade) postMessage(env, kIllegalArgument, cursorMessage(code));
}

void native_com_talvora_kwm22_KWMPlugin_startUnimportantDownloads(JRIEnv* env, jref self) {
  withInstance(env, self, [](PluginInstance& instance) { instance.startUnimportantDownloads(); });
}

}  // extern "C"
