// The bridge's place in the module.
#pragma once

namespace kwm::bridge {

// Installs the bridge as the host's scripting binder (host/scripting.h), so
// that NPP_GetJavaClass binds the classes and NP_Shutdown unbinds them. The
// shared module runs it when it is loaded.
void attachBridge();

}  // namespace kwm::bridge
