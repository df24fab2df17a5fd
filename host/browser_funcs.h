// The browser's function table and the module's calls through it.
//
// NP_Initialize stores the table and NP_Shutdown forgets it. Entries that older
// browsers lack are guarded by the browser's minor version; the rest are called
// as they are. Without a table (before NP_Initialize, after NP_Shutdown) or
// with an empty entry, a call fails as the browser would refuse it: an error
// code, a null result, or nothing done.
#pragma once

#include <cstdint>

#include "platform/npapi.h"

namespace kwm::host {

void setBrowserFuncs(NPNetscapeFuncs* funcs);
NPNetscapeFuncs* browserFuncs();
// The low byte of the table's version; 0 without a table.
uint8_t browserMinorVersion();

}  // namespace kwm::host

// Needs minor version 9 (NPVERS_HAS_NOTIFICATION).
NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData);
// Needs minor version 8 (NPVERS_HAS_STREAMOUTPUT).
NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void* NPN_MemAlloc(uint32_t size);
void NPN_MemFree(void* ptr);
JRIEnv* NPN_GetJavaEnv();
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);
NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value);
void NPN_InvalidateRect(NPP instance, NPRect* rect);
