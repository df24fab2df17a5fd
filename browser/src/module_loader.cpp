/*
 * Loads one plug-in module with dlopen, looks up its three NP_ exports and runs the start-up calls
 * in order: NP_GetEntryPoints fills funcs_, then NP_Initialize receives the browser's table.
 * load() first unloads any earlier module, and its failures after dlopen end in close(), so a
 * handle that outlives load() belongs to an initialised module. That is what lets unload() call
 * shutdown_ without checking it.
 */
#include "internal/module_loader.h"

#include <dlfcn.h>

#include <string>

#include "browser/trace.h"

namespace kwm::browser {
namespace {

// The high byte is the major version and the low byte the minor: 0x0013 gives "0.19".
std::string versionText(uint16_t version) {
  return std::to_string(version >> 8) + "." + std::to_string(version & 0xFF);
}

}  // namespace

ModuleLoader::~ModuleLoader() { unload(); }

bool ModuleLoader::load(const std::string& path, NPNetscapeFuncs* browserFuncs) {
  unload();
  error_.clear();
  // RTLD_LOCAL: the module's symbols stay its own; it shares the platform
  // library with the stand-in because both link the same libkwmplatform.so.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "dlopen failed";
    trace_.note("# cannot load " + path + ": " + error_);
    return false;
  }
  auto getEntryPoints = reinterpret_cast<NP_GetEntryPointsFunc>(dlsym(handle_, "NP_GetEntryPoints"));
  auto initialize = reinterpret_cast<NP_InitializeFunc>(dlsym(handle_, "NP_Initialize"));
  shutdown_ = reinterpret_cast<NP_ShutdownFunc>(dlsym(handle_, "NP_Shutdown"));
  if (!getEntryPoints || !initialize || !shutdown_) {
    error_ = path + " does not export NP_GetEntryPoints, NP_Initialize and NP_Shutdown";
    trace_.note("# " + error_);
    close();
    return false;
  }

  funcs_ = NPPluginFuncs{};
  // The size tells the module how much of the table it may fill, so it is set before the call.
  funcs_.size = sizeof(NPPluginFuncs);
  size_t line = trace_.begin("NP_GetEntryPoints()");
  NPError result = getEntryPoints(&funcs_);
  trace_.end(line, " = " + std::to_string(result) + ", plug-in version " + versionText(funcs_.version));
  if (result != NPERR_NO_ERROR) {
    error_ = "NP_GetEntryPoints failed with " + std::to_string(result);
    close();
    return false;
  }

  line = trace_.begin("NP_Initialize(browser version " + versionText(browserFuncs->version) + ")");
  result = initialize(browserFuncs);
  trace_.end(line, " = " + std::to_string(result));
  if (result != NPERR_NO_ERROR) {
    // A browser that fails to initialise a module unloads it without NP_Shutdown.
    error_ = "NP_Initialize failed with " + std::to_string(result);
    close();
    return false;
  }
  return true;
}

void ModuleLoader::unload() {
  if (!handle_) return;
  size_t line = trace_.begin("NP_Shutdown()");
  NPError result = shutdown_();
  trace_.end(line, " = " + std::to_string(result));
  close();
}

// dlclose may unmap the code that shutdown_ and funcs_ point into, so both are cleared together
// with the handle.
void ModuleLoader::close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  shutdown_ = nullptr;
  funcs_ = NPPluginFuncs{};
}

}  // namespace kwm::browser
