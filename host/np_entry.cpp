#include "np_entry.h"

#include "browser_funcs.h"
#include "npp_functions.h"
#include "scripting.h"

namespace kwm::host {
namespace {

// The browser's plug-in table, kept between NP_GetEntryPoints and NP_Initialize.
// Only the UI thread touches it.
NPPluginFuncs* gPluginFuncs = nullptr;

constexpr uint16_t kPluginVersion = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;

}  // namespace

NPPluginFuncs* pluginFuncs() { return gPluginFuncs; }

}  // namespace kwm::host

extern "C" {

NPError NP_GetEntryPoints(NPPluginFuncs* funcs) {
  if (!funcs) return NPERR_INVALID_FUNCTABLE_ERROR;
  // The size field stays as the browser set it: it describes the browser's table.
  funcs->version = kwm::host::kPluginVersion;
  funcs->newp = NPP_New;
  funcs->destroy = NPP_Destroy;
  funcs->setwindow = NPP_SetWindow;
  funcs->newstream = NPP_NewStream;
  funcs->destroystream = NPP_DestroyStream;
  funcs->asfile = NPP_StreamAsFile;
  funcs->writeready = NPP_WriteReady;
  funcs->write = NPP_Write;
  funcs->print = NPP_Print;
  funcs->event = NPP_HandleEvent;
  kwm::host::gPluginFuncs = funcs;
  return NPERR_NO_ERROR;
}

NPError NP_Initialize(NPNetscapeFuncs* funcs) {
  if (!funcs) return NPERR_INVALID_FUNCTABLE_ERROR;
  kwm::host::setBrowserFuncs(funcs);
  if ((funcs->version >> 8) > NP_VERSION_MAJOR) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  // URL notification and the Java class arrived together, in minor version 9;
  // an older browser's table has no room for them.
  NPPluginFuncs* plugin = kwm::host::gPluginFuncs;
  if ((funcs->version & 0xFF) >= NPVERS_HAS_NOTIFICATION && plugin) {
    plugin->urlnotify = NPP_URLNotify;
    plugin->javaClass = NPP_GetJavaClass();
  }
  return NPERR_NO_ERROR;
}

NPError NP_Shutdown(void) {
  // The classes were bound only for a browser that offers Java.
  if (kwm::host::browserMinorVersion() >= NPVERS_HAS_LIVECONNECT) {
    const kwm::host::ScriptingBinder* binder = kwm::host::scriptingBinder();
    if (JRIEnv* env = NPN_GetJavaEnv(); env && binder) binder->unbind(env);
  }
  kwm::host::setBrowserFuncs(nullptr);
  // The browser may free its plug-in table once the module is shut down.
  kwm::host::gPluginFuncs = nullptr;
  return NPERR_NO_ERROR;
}

}  // extern "C"
