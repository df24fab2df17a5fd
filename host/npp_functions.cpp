// The browser-facing checks of every plug-in function, and the plug-in
// instance behind them.
#include "npp_functions.h"
#include "scripting.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "browser_funcs.h"
#include "embed_parameters.h"
#include "host_state.h"
#include "platform/window.h"
#include "plugin_instance.h"
#include "stream_registry.h"
#include "stream_sink.h"
#include "url_request.h"

using kwm::host::PluginInstance;
using kwm::host::pluginInstanceOf;
using kwm::host::StreamData;
using kwm::host::streamRegistry;
using kwm::host::UrlRequest;

namespace {

// The answer to NPP_WriteReady for every stream: the module takes whatever the
// browser has, and its decoders buffer what they cannot use yet.
constexpr int32_t kWriteReadyAll = 0x7FFFFFFF;

// The MIME type of a page the browser sends in place of a requested file (an
// error page); compared exactly, with case.
constexpr const char* kHtmlType = "text/html";

StreamData* streamDataOf(NPStream* stream) { return static_cast<StreamData*>(stream->pdata); }

}  // namespace

NPError NPP_New(NPMIMEType /*pluginType*/, NPP instance, uint16_t /*mode*/, int16_t argc, char* argn[],
                char* argv[], NPSavedData* saved) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  auto* plugin = new (std::nothrow) PluginInstance(instance);
  if (!plugin) return NPERR_OUT_OF_MEMORY_ERROR;
  // At once: browser calls made while the parameters are processed find it.
  instance->pdata = plugin;
  const kwm::host::EmbedFlags flags = kwm::host::processEmbedParameters(*plugin, argc, argn, argv);
  plugin->setSaveState(flags.saveState);
  plugin->setTransparent(flags.transparent);
  plugin->setZeroZeroHack(!flags.disableZeroZeroHack);
  plugin->setRendererQuality(flags.antialiased, flags.dithered);
  if (flags.rendererFeatures) plugin->setEmbedRendererFeatures(*flags.rendererFeatures);
  if (const auto view = flags.viewOverride()) plugin->setViewOverride(view);
  // Saved data without "SaveState" is not the module's to read or free.
  if (saved && plugin->saveStateEnabled()) {
    plugin->restoreSavedData(*saved);
    NPN_MemFree(saved->buf);
    NPN_MemFree(saved);
  }
  return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData** save) {
  kwm::host::enterDestroy();
  if (!instance) {
    kwm::host::leaveDestroy();
    return NPERR_INVALID_INSTANCE_ERROR;
  }
  if (PluginInstance* plugin = pluginInstanceOf(instance)) {
    if (save && plugin->saveStateEnabled()) *save = plugin->saveState();
    plugin->destroy();
    delete plugin;
  }
  instance->pdata = nullptr;
  // Once the last of nested destructions ends, the page repaints where the
  // plug-ins were.
  if (kwm::host::leaveDestroy()) plat::InvalidateRect(nullptr, nullptr, plat::FALSE);
  return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
  if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
  // Whatever the step did, the browser hears no error.
  if (PluginInstance* plugin = pluginInstanceOf(instance)) plugin->setWindow(window);
  return NPERR_NO_ERROR;
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool /*seekable*/, uint16_t* stype) {
  if (!stream) return NPERR_INVALID_PARAM;
  if (stream->notifyData) {
    // A stream the module asked for: its request is its private data.
    auto* request = static_cast<UrlRequest*>(stream->notifyData);
    stream->pdata = static_cast<StreamData*>(request);
    if (type && std::strcmp(type, kHtmlType) == 0) {
      // A page instead of the file: the download fails, and none of the page
      // reaches the client.
      request->setCancelled(1);
    } else {
      streamRegistry().add(instance, stream, stream->notifyData);
    }
  } else {
    PluginInstance* plugin = pluginInstanceOf(instance);
    if (!plugin) return NPERR_INVALID_INSTANCE_ERROR;
    if (NPError error = plugin->openWorldStream(stream); error != NPERR_NO_ERROR) return error;
  }
  if (stype) *stype = NP_NORMAL;
  return NPERR_NO_ERROR;
}

NPError NPP_DestroyStream(NPP /*instance*/, NPStream* stream, NPReason /*reason*/) {
  if (!stream) return NPERR_INVALID_PARAM;
  // The reason is not used: a world stream that breaks off ends like one that
  // completes, and its decoder decides; a request hears its reason from
  // NPP_URLNotify.
  if (StreamData* data = streamDataOf(stream)) {
    data->write(nullptr, 0);
    if (data->kind() != StreamData::kUrlRequestKind) delete data;
    stream->pdata = nullptr;
  }
  streamRegistry().remove(stream);
  return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP /*instance*/, NPStream* /*stream*/, const char* /*fname*/) {}

int32_t NPP_WriteReady(NPP /*instance*/, NPStream* /*stream*/) { return kWriteReadyAll; }

int32_t NPP_Write(NPP /*instance*/, NPStream* stream, int32_t /*offset*/, int32_t len, void* buffer) {
  if (!stream || !buffer || len <= 0) return 0;
  // The offset is not used: data is taken in the order it arrives.
  if (StreamData* data = streamDataOf(stream))
    data->write(static_cast<const uint8_t*>(buffer), static_cast<size_t>(len));
  return len;
}

void NPP_Print(NPP instance, NPPrint* platformPrint) {
  if (!instance || !platformPrint) return;
  if (platformPrint->mode == NP_FULL) {
    // Full-page printing is the browser's: the module prints only embedded.
    platformPrint->print.fullPrint.pluginPrinted = false;
  } else if (PluginInstance* plugin = pluginInstanceOf(instance); plugin && platformPrint->mode == NP_EMBED) {
    plugin->printEmbedded(platformPrint->print.embedPrint);
  }
}

int16_t NPP_HandleEvent(NPP instance, void* event) {
  // Without an instance there is no message map, so no event is handled.
  PluginInstance* plugin = pluginInstanceOf(instance);
  if (!plugin || !event) return 0;
  const auto* windowless = static_cast<const NPEvent*>(event);
  plat::LRESULT result = 0;
  return plugin->handleMessage(nullptr, windowless->event, windowless->wParam,
                               static_cast<plat::LPARAM>(windowless->lParam), result)
             ? 1
             : 0;
}

void NPP_URLNotify(NPP /*instance*/, const char* url, NPReason reason, void* notifyData) {
  if (!notifyData) return;
  auto* request = static_cast<UrlRequest*>(notifyData);
  // A stream the browser never destroyed leaves no slot behind.
  streamRegistry().removeByNotifyData(request);
  request->end(url, reason);
  delete request;
}

JRIGlobalRef NPP_GetJavaClass() {
  JRIEnv* env = NPN_GetJavaEnv();
  if (!env) return nullptr;
  // Without the bridge linked in there is no class to hand over even when the
  // browser has Java.
  const kwm::host::ScriptingBinder* binder = kwm::host::scriptingBinder();
  return binder ? binder->bind(env) : nullptr;
}
