// The shared module's own translation unit: its attach and detach steps. All
// of the module's other code comes from kwm_host and kwm_bridge, linked whole so that nothing
// the browser reaches only through the exported entry points is dropped.
#include "bridge/bridge.h"
#include "host_state.h"
#include "platform/resource.h"

namespace kwm::host {
// Defined by the build from the module's embedded resources (host/CMakeLists.txt).
const plat::ResourceTable& moduleResources();
}  // namespace kwm::host

namespace {

// Run by the loader when the browser loads and unloads the module, as a
// system runs a library's attach and detach steps.
__attribute__((constructor)) void attachToProcess() {
  kwm::host::attachModule(&kwm::host::moduleResources());
  kwm::bridge::attachBridge();
}
__attribute__((destructor)) void detachFromProcess() { kwm::host::detachModule(); }

}  // namespace
