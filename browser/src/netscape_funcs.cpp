// The browser side of the module's calls. Each call is traced with its result.
//
// Everything the module passes is outside input: an instance handle is looked up
// among the live embeds (never followed on trust), a stream pointer is compared
// with the embed's open streams, a block given to NPN_MemFree must be one the
// stand-in handed out. Calls a browser takes only on its UI thread are refused
// from other threads, so a module that makes them there shows up in the trace.
#include <string>

#include "browser/browser.h"
#include "internal/browser_stream.h"
#include "internal/java_host.h"
#include "internal/netscape_entry.h"
#include "internal/plugin_calls.h"
#include "platform/window.h"

namespace kwm::browser {
namespace {

// The entry points are plain functions whose arguments carry no browser, so they reach it through
// this pointer. While it is null they trace nothing and answer with an error, null, zero or an
// empty string.
Browser* gBrowser = nullptr;

// The result suffix of a trace line; NPERR_GENERIC_ERROR, which is 1, gives " = 1".
std::string code(NPError error) { return " = " + std::to_string(error); }

const char* variableName(NPPVariable variable) {
  switch (variable) {
    case NPPVpluginNameString:
      return "NPPVpluginNameString";
    case NPPVpluginDescriptionString:
      return "NPPVpluginDescriptionString";
    case NPPVpluginWindowBool:
      return "NPPVpluginWindowBool";
    case NPPVpluginTransparentBool:
      return "NPPVpluginTransparentBool";
    case NPPVkwmRendererIsDeviceBool:
      return "NPPVkwmRendererIsDeviceBool";
  }
  return "unknown variable";
}

const char* variableName(NPNVariable variable) {
  switch (variable) {
    case NPNVxDisplay:
      return "NPNVxDisplay";
    case NPNVxtAppContext:
      return "NPNVxtAppContext";
    case NPNVnetscapeWindow:
      return "NPNVnetscapeWindow";
    case NPNVjavascriptEnabledBool:
      return "NPNVjavascriptEnabledBool";
    case NPNVasdEnabledBool:
      return "NPNVasdEnabledBool";
    case NPNVisOfflineBool:
      return "NPNVisOfflineBool";
  }
  return "unknown variable";
}

}  // namespace

// The pointer is not owned. It has to be reset to null before the browser goes away, because the
// entry points dereference it whenever it is set.
void setActiveBrowser(Browser* browser) { gBrowser = browser; }

// Static members so that they may reach the stand-in's private state.
struct NetscapeEntry {
  // The embed of an instance handle, or null (with *tag naming what was passed).
  // Off the UI thread the embeds are not looked at (the UI thread may be
  // changing them), and the instance shows as "#?".
  static Embed* lookUp(NPP instance, std::string* tag) {
    // The null test comes first because onUiThread() is called through the same pointer.
    if (!gBrowser || !gBrowser->onUiThread()) {
      *tag = "#?";
      return nullptr;
    }
    // Null has two meanings here, an unknown handle or no handle at all, and only the tag tells
    // them apart. With the off-thread case above there are three, so callers run onUiThread()
    // before they report an invalid instance.
    Embed* embed = gBrowser->embedFor(instance);
    *tag = embed ? embedTag(*embed) : instance ? "unknown instance" : "null instance";
    return embed;
  }

  // Notes the call and answers false when it arrives off the UI thread.
  static bool onUiThread(const std::string& call) {
    // With no active browser the call is refused too, but silently, as there is no trace to write
    // to.
    if (gBrowser && gBrowser->onUiThread()) return true;
    if (gBrowser) gBrowser->trace().note(call + " = refused: not on the UI thread");
    return false;
  }

  static void note(const std::string& line) {
    if (gBrowser) gBrowser->trace().note(line);
  }

  // Refused on any thread without looking at the embed: the instance is looked up only to name it
  // in the trace.
  static NPError getUrl(NPP instance, const char* url, const char* window) {
    std::string tag;
    lookUp(instance, &tag);
    note("NPN_GetURL(" + tag + ", " + quoted(url) + ", " + quoted(window) + ")" + code(NPERR_GENERIC_ERROR) +
         ": navigation is not offered");
    return NPERR_GENERIC_ERROR;
  }

  static NPError postUrl(NPP instance, const char* url, const char* window, uint32_t len, const char*,
                         NPBool) {
    std::string tag;
    lookUp(instance, &tag);
    note("NPN_PostURL(" + tag + ", " + quoted(url) + ", " + quoted(window) + ", " + std::to_string(len) +
         ")" + code(NPERR_GENERIC_ERROR) + ": posting is not offered");
    return NPERR_GENERIC_ERROR;
  }

  static NPError requestRead(NPStream*, NPByteRange*) {
    note("NPN_RequestRead()" + code(NPERR_GENERIC_ERROR) + ": streams are not seekable");
    return NPERR_GENERIC_ERROR;
  }

  static NPError newStream(NPP instance, NPMIMEType type, const char* window, NPStream**) {
    std::string tag;
    lookUp(instance, &tag);
    note("NPN_NewStream(" + tag + ", " + quoted(type) + ", " + quoted(window) + ")" +
         code(NPERR_GENERIC_ERROR) + ": streams to the browser are not offered");
    return NPERR_GENERIC_ERROR;
  }

  // A negative count is how NPN_Write reports an error; zero would read as a write that took no
  // bytes.
  static int32_t write(NPP instance, NPStream*, int32_t len, void*) {
    std::string tag;
    lookUp(instance, &tag);
    note("NPN_Write(" + tag + ", " + std::to_string(len) + ") = -1: streams to the browser are not offered");
    return -1;
  }

  static NPError destroyStream(NPP instance, NPStream* stream, NPReason reason) {
    std::string tag;
    Embed* embed = lookUp(instance, &tag);
    std::string call = "NPN_DestroyStream(" + tag + ", ";
    if (!onUiThread(call + reasonName(reason) + ")")) return NPERR_GENERIC_ERROR;
    if (!embed) {
      note(call + reasonName(reason) + ")" + code(NPERR_INVALID_INSTANCE_ERROR));
      return NPERR_INVALID_INSTANCE_ERROR;
    }
    for (auto& open : embed->streams_) {
      if (open->owns(stream)) {
        open->cancelByModule(reason);
        note(call + "stream " + std::to_string(open->id()) + ", " + reasonName(reason) + ")" +
             code(NPERR_NO_ERROR));
        gBrowser->wake();
        return NPERR_NO_ERROR;
      }
    }
    note(call + "unknown stream, " + reasonName(reason) + ")" + code(NPERR_INVALID_PARAM));
    return NPERR_INVALID_PARAM;
  }

  static void status(NPP instance, const char* message) {
    std::string tag;
    Embed* embed = lookUp(instance, &tag);
    if (!onUiThread("NPN_Status(" + tag + ")")) return;
    note("NPN_Status(" + tag + ", " + quoted(message) + ")");
    // A null message clears the status. The string is copied, so the module may reuse its buffer
    // after the call.
    if (embed) embed->status_ = message ? message : "";
  }

  // Answers on any thread. The module gets a pointer into the browser's own option string, not a
  // block from NPN_MemAlloc, so it must not free it, and the string has to stay unchanged while
  // the module may read it.
  static const char* userAgent(NPP instance) {
    std::string tag;
    lookUp(instance, &tag);
    if (!gBrowser) return "";
    note("NPN_UserAgent(" + tag + ") = " + quoted(gBrowser->options().userAgent.c_str()));
    return gBrowser->options().userAgent.c_str();
  }

  // Unlike the calls that touch an embed, allocation is not tied to the UI thread, so
  // Browser::memAlloc and memFree have to cope with calls from other threads.
  static void* memAlloc(uint32_t size) {
    if (!gBrowser) return nullptr;
    void* block = gBrowser->memAlloc(size);
    note("NPN_MemAlloc(" + std::to_string(size) + ")" + (block ? "" : " = null"));
    return block;
  }

  // Browser::memFree decides whether the block is one of its own; a false answer only changes the
  // trace line, as the module has no result to look at.
  static void memFree(void* block) {
    if (!gBrowser) return;
    bool freed = gBrowser->memFree(block);
    note(std::string("NPN_MemFree()") + (freed ? "" : " = not a block of the browser's: ignored"));
  }

  // Zero is the number of bytes freed: there is no cache to give up.
  static uint32_t memFlush(uint32_t size) {
    note("NPN_MemFlush(" + std::to_string(size) + ") = 0");
    return 0;
  }

  static void reloadPlugins(NPBool reloadPages) {
    note(std::string("NPN_ReloadPlugins(") + (reloadPages ? "true" : "false") + "): not offered");
  }

  // The VM starts at the first call (browser/java.h). Every thread gets its
  // own environment; only the UI thread's calls are traced, since the
  // module asks on every script call.
  static JRIEnv* getJavaEnv() {
    // A browser set up without Java has none, even where an earlier one started the VM.
    if (!gBrowser || gBrowser->options().java.vmLibrary.empty()) {
      note("NPN_GetJavaEnv() = null");
      return nullptr;
    }
    JavaHost* java = JavaHost::running();
    const bool ui = gBrowser->onUiThread();
    if (!java && ui) {
      std::string why;
      java = JavaHost::start(gBrowser->options().java, &why);
      if (!java) {
        note("NPN_GetJavaEnv() = null: " + why);
        return nullptr;
      }
      note("# Java VM started");
    }
    JRIEnv* env = java ? java->currentEnv() : nullptr;
    if (ui) note(std::string("NPN_GetJavaEnv() = ") + (env ? "the UI thread's environment" : "null"));
    return env;
  }

  static jref getJavaPeer(NPP instance) {
    std::string tag;
    lookUp(instance, &tag);
    note("NPN_GetJavaPeer(" + tag + ") = null");
    return nullptr;
  }

  // Starts a request whose outcome is reported back with notifyData. The checks run from the
  // instance to its state and the first failure decides the code: a null url on an unknown
  // instance gives NPERR_INVALID_INSTANCE_ERROR, not NPERR_INVALID_URL.
  static NPError getUrlNotify(NPP instance, const char* url, const char* target, void* notifyData) {
    std::string tag;
    Embed* embed = lookUp(instance, &tag);
    std::string call = "NPN_GetURLNotify(" + tag + ", " + quoted(url) + ", " + quoted(target) + ")";
    if (!onUiThread(call)) return NPERR_GENERIC_ERROR;
    NPError error = NPERR_NO_ERROR;
    if (!embed) {
      error = NPERR_INVALID_INSTANCE_ERROR;
    } else if (!url) {
      error = NPERR_INVALID_URL;
    } else if (target) {
      // A target asks for the answer to be shown in a browser window.
      error = NPERR_INVALID_PARAM;
    } else if (embed->destroying_) {
      // Embed::destroy() is abandoning the streams at this point, and a module may call in from
      // those callbacks; a new request would join a list that is about to be cleared.
      error = NPERR_GENERIC_ERROR;
    }
    note(call + code(error));
    // The call is noted before the request starts, so whatever startRequest() traces follows it.
    // The true asks for a notification, in contrast to the page's own src stream.
    if (error == NPERR_NO_ERROR) gBrowser->startRequest(*embed, url, true, notifyData);
    return error;
  }

  static NPError postUrlNotify(NPP instance, const char* url, const char* target, uint32_t len, const char*,
                               NPBool, void*) {
    std::string tag;
    lookUp(instance, &tag);
    note("NPN_PostURLNotify(" + tag + ", " + quoted(url) + ", " + quoted(target) + ", " +
         std::to_string(len) + ")" + code(NPERR_GENERIC_ERROR) + ": posting is not offered");
    return NPERR_GENERIC_ERROR;
  }

  // Answers one variable, the window of the page that holds the embed. For it, value must point to
  // storage for an HWND.
  static NPError getValue(NPP instance, NPNVariable variable, void* value) {
    std::string tag;
    Embed* embed = lookUp(instance, &tag);
    std::string call = "NPN_GetValue(" + tag + ", " + variableName(variable) + ")";
    if (!onUiThread(call)) return NPERR_GENERIC_ERROR;
    NPError error = NPERR_NO_ERROR;
    // The variable is tested first, so an unsupported one gives NPERR_GENERIC_ERROR even when the
    // instance is unknown too.
    if (variable != NPNVnetscapeWindow) {
      error = NPERR_GENERIC_ERROR;
    } else if (!embed) {
      error = NPERR_INVALID_INSTANCE_ERROR;
    } else if (!value) {
      error = NPERR_INVALID_PARAM;
    } else {
      *static_cast<plat::HWND*>(value) = embed->page().window();
    }
    note(call + code(error));
    return error;
  }

  static NPError setValue(NPP instance, NPPVariable variable, void* value) {
    std::string tag;
    Embed* embed = lookUp(instance, &tag);
    // The two Bool variables carry their value in the pointer itself.
    bool flag = value != nullptr;
    std::string call =
        "NPN_SetValue(" + tag + ", " + variableName(variable) + ", " + (flag ? "true" : "false") + ")";
    if (!onUiThread(call)) return NPERR_GENERIC_ERROR;
    NPError error = NPERR_NO_ERROR;
    if (!embed) {
      error = NPERR_INVALID_INSTANCE_ERROR;
    } else if (variable == NPPVpluginWindowBool || variable == NPPVpluginTransparentBool) {
      embed->setValues_.push_back({variable, flag, embed->inNew_});
      if (variable == NPPVpluginTransparentBool) embed->transparent_ = flag;
    } else if (variable == NPPVkwmRendererIsDeviceBool) {
      embed->rendererIsDevice_ = flag;
    } else {
      error = NPERR_GENERIC_ERROR;
    }
    note(call + code(error));
    return error;
  }

  static void invalidateRect(NPP instance, NPRect* rect) {
    std::string tag;
    Embed* embed = lookUp(instance, &tag);
    std::string area = rect ? std::to_string(rect->left) + "," + std::to_string(rect->top) + "-" +
                                  std::to_string(rect->right) + "," + std::to_string(rect->bottom)
                            : std::string("all");
    std::string call = "NPN_InvalidateRect(" + tag + ", " + area + ")";
    if (!onUiThread(call)) return;
    note(call);
    if (embed) {
      gBrowser->notifyObservers([&](BrowserObserver& o) { o.repaintRequested(*embed); });
      embed->invalidate(rect);
    }
  }

  static void invalidateRegion(NPP instance, NPRegion) {
    std::string tag;
    Embed* embed = lookUp(instance, &tag);
    std::string call = "NPN_InvalidateRegion(" + tag + ")";
    if (!onUiThread(call)) return;
    // A region is a handle the stand-in cannot read; the whole embed is repainted.
    note(call);
    if (embed) {
      gBrowser->notifyObservers([&](BrowserObserver& o) { o.repaintRequested(*embed); });
      embed->invalidate(nullptr);
    }
  }

  static void forceRedraw(NPP instance) {
    std::string tag;
    lookUp(instance, &tag);
    std::string call = "NPN_ForceRedraw(" + tag + ")";
    if (!onUiThread(call)) return;
    // Pending paints go out on the next pump; nothing is painted inside the call.
    note(call);
    // onUiThread() has already shown that gBrowser is set. The wake is for the whole browser, so
    // it happens for an unknown instance as well.
    gBrowser->wake();
  }
};

// Fills the table that ModuleLoader::load() passes to NP_Initialize. A lower minor changes only
// the version field: the later entries are still filled in, and a module that respects the version
// leaves them alone.
void fillNetscapeFuncs(NPNetscapeFuncs* funcs, uint8_t minor) {
  *funcs = NPNetscapeFuncs{};
  funcs->size = sizeof(NPNetscapeFuncs);
  // Major in the high byte, minor in the low one: with a major of 0, a minor of 19 gives 19, which
  // versionText() shows as "0.19".
  funcs->version = static_cast<uint16_t>((NP_VERSION_MAJOR << 8) | minor);
  funcs->geturl = &NetscapeEntry::getUrl;
  funcs->posturl = &NetscapeEntry::postUrl;
  funcs->requestread = &NetscapeEntry::requestRead;
  funcs->newstream = &NetscapeEntry::newStream;
  funcs->write = &NetscapeEntry::write;
  funcs->destroystream = &NetscapeEntry::destroyStream;
  funcs->status = &NetscapeEntry::status;
  funcs->uagent = &NetscapeEntry::userAgent;
  funcs->memalloc = &NetscapeEntry::memAlloc;
  funcs->memfree = &NetscapeEntry::memFree;
  funcs->memflush = &NetscapeEntry::memFlush;
  funcs->reloadplugins = &NetscapeEntry::reloadPlugins;
  funcs->getJavaEnv = &NetscapeEntry::getJavaEnv;
  funcs->getJavaPeer = &NetscapeEntry::getJavaPeer;
  funcs->geturlnotify = &NetscapeEntry::getUrlNotify;
  funcs->posturlnotify = &NetscapeEntry::postUrlNotify;
  funcs->getvalue = &NetscapeEntry::getValue;
  funcs->setvalue = &NetscapeEntry::setValue;
  funcs->invalidaterect = &NetscapeEntry::invalidateRect;
  funcs->invalidateregion = &NetscapeEntry::invalidateRegion;
  funcs->forceredraw = &NetscapeEntry::forceRedraw;
}

}  // namespace kwm::browser
