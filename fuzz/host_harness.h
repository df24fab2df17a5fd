// A browser table for fuzz targets that drive the module's code (kwm_host,
// linked directly) through its plug-in functions on the calling thread. It
// answers what the module asks with the plainest browser: memory from malloc,
// every set value taken, no window, and every URL request refused (so no
// download ever starts and nothing reaches the network).
#pragma once

#include <cstdlib>

#include "host_state.h"
#include "np_entry.h"
#include "platform/npapi.h"

namespace kwm::fuzzing {

inline NPPluginFuncs& attachedModule() {
  static NPPluginFuncs plugin = [] {
    kwm::host::attachModule();
    static NPNetscapeFuncs browser{};
    browser.size = sizeof browser;
    browser.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    browser.memalloc = [](uint32_t size) -> void* { return std::malloc(size ? size : 1); };
    browser.memfree = [](void* block) { std::free(block); };
    browser.setvalue = [](NPP, NPPVariable, void*) -> NPError { return NPERR_NO_ERROR; };
    browser.getvalue = [](NPP, NPNVariable, void*) -> NPError { return NPERR_GENERIC_ERROR; };
    browser.invalidaterect = [](NPP, NPRect*) {};
    browser.geturl = [](NPP, const char*, const char*) -> NPError { return NPERR_GENERIC_ERROR; };
    browser.geturlnotify = [](NPP, const char*, const char*, void*) -> NPError {
      return NPERR_GENERIC_ERROR;
    };
    browser.destroystream = [](NPP, NPStream*, NPReason) -> NPError { return NPERR_NO_ERROR; };
    browser.status = [](NPP, const char*) {};
    browser.uagent = [](NPP) -> const char* { return "kwm22-fuzz"; };
    NPPluginFuncs funcs{};
    funcs.size = sizeof funcs;
    if (NP_GetEntryPoints(&funcs) != NPERR_NO_ERROR || NP_Initialize(&browser) != NPERR_NO_ERROR)
      std::abort();
    return funcs;
  }();
  return plugin;
}

}  // namespace kwm::fuzzing
