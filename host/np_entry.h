// The module's exported entry points, with the C names a browser looks up.
#pragma once

#include "export.h"
#include "platform/npapi.h"

extern "C" {

// Fills the browser's plug-in table (version 0.11) and keeps it, so that
// NP_Initialize can add the entries that depend on the browser's version.
KWM_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* pluginFuncs);
// Keeps the browser's table; refuses a browser of major version above 0.
KWM_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browserFuncs);
KWM_EXPORT NPError NP_Shutdown(void);
}

namespace kwm::host {

// The plug-in table NP_GetEntryPoints filled, or null.
NPPluginFuncs* pluginFuncs();

}  // namespace kwm::host
