// The module as a shared library: dlopen, the three entry points, dlclose.
#pragma once

#include <string>

#include "platform/npapi.h"

namespace kwm::browser {

class Trace;

class ModuleLoader {
 public:
  explicit ModuleLoader(Trace& trace) : trace_(trace) {}
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // Opens the library and runs NP_GetEntryPoints and NP_Initialize. On failure
  // the library is closed again and error() says why.
  bool load(const std::string& path, NPNetscapeFuncs* browserFuncs);
  // NP_Shutdown and dlclose; nothing when not loaded.
  void unload();
  bool loaded() const { return handle_ != nullptr; }
  const NPPluginFuncs& funcs() const { return funcs_; }
  const std::string& error() const { return error_; }

 private:
  void close();

  Trace& trace_;
  void* handle_ = nullptr;
  NP_ShutdownFunc shutdown_ = nullptr;
  NPPluginFuncs funcs_{};
  std::string error_;
};

}  // namespace kwm::browser
