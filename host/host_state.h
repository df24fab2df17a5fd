// Module-wide state of the host: one copy per loaded module.
#pragma once

#include <cstdint>

#include "platform/resource.h"

namespace kwm::host {

// The module's attach step: probes the processor and the system, registers
// every class a world file can name, lets the "BYTE" debug feature read the
// byte count below and loads the standard cursors. Calling it again changes
// nothing. The shared module runs it when it is loaded; unit tests that link
// kwm_host call it themselves. `resources` is the module's resource table (the
// built-in progress world, the cursors); unit tests that link kwm_host have
// none unless they embed their own, and their instances then start with an
// empty world and no standard cursors.
void attachModule(const plat::ResourceTable* resources = nullptr);
// The table attachModule was given; null without one.
const plat::ResourceTable* resourceTable();
// Undoes what attaching left behind in the process: the standard cursors and
// the window classes of the module's windows, whose procedures live in the
// module's code and must not outlive it. Nothing must be left of any instance.
void detachModule();

// NPP_Destroy calls now in progress. While it is above 0, windowless instances
// do not ask the browser to repaint them. UI thread only.
int32_t pendingDestroyCount();
void enterDestroy();
// Leaves one destruction; true when it was the outermost one.
bool leaveDestroy();

// World bytes received while the current world has not yet started. Reset
// whenever a host is initialised; written on the UI thread, read by "BYTE"
// from wherever a script asks.
uint32_t progressByteCount();
void setProgressByteCount(uint32_t count);

}  // namespace kwm::host
