/*
 * Forwards the module's calls to the browser through one table pointer kept for the whole process.
 * Every wrapper fetches that pointer again on each call, so storing null turns them all off at
 * once. Each one checks that the table and the entry it needs are there before it jumps through
 * the entry, and hands back the browser's own result unchanged.
 */
#include "browser_funcs.h"

namespace kwm::host {
namespace {

// Touched only on the UI thread: NP_Initialize and NP_Shutdown run there, and so
// does every browser call the module makes.
NPNetscapeFuncs* gBrowserFuncs = nullptr;

}  // namespace

// Keeps the pointer and copies nothing, so the table has to stay alive until null is stored here.
void setBrowserFuncs(NPNetscapeFuncs* funcs) { gBrowserFuncs = funcs; }

NPNetscapeFuncs* browserFuncs() { return gBrowserFuncs; }

uint8_t browserMinorVersion() {
  // The mask drops the high byte: a version of 0x0109 yields 9.
  return gBrowserFuncs ? static_cast<uint8_t>(gBrowserFuncs->version & 0xFF) : 0;
}

}  // namespace kwm::host

using kwm::host::browserFuncs;
using kwm::host::browserMinorVersion;

NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData) {
  // Covers the missing table too: the minor version is then 0, which is below the required one, so
  // funcs can be dereferenced below without a null test.
  if (browserMinorVersion() < NPVERS_HAS_NOTIFICATION) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  NPNetscapeFuncs* funcs = browserFuncs();
  if (!funcs->geturlnotify) return NPERR_GENERIC_ERROR;
  return funcs->geturlnotify(instance, url, target, notifyData);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
  if (browserMinorVersion() < NPVERS_HAS_STREAMOUTPUT) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  NPNetscapeFuncs* funcs = browserFuncs();
  if (!funcs->destroystream) return NPERR_GENERIC_ERROR;
  return funcs->destroystream(instance, stream, reason);
}

void* NPN_MemAlloc(uint32_t size) {
  NPNetscapeFuncs* funcs = browserFuncs();
  if (!funcs || !funcs->memalloc) return nullptr;
  return funcs->memalloc(size);
}

void NPN_MemFree(void* ptr) {
  NPNetscapeFuncs* funcs = browserFuncs();
  if (!funcs || !funcs->memfree) return;
  funcs->memfree(ptr);
}

JRIEnv* NPN_GetJavaEnv() {
  NPNetscapeFuncs* funcs = browserFuncs();
  if (!funcs || !funcs->getJavaEnv) return nullptr;
  return funcs->getJavaEnv();
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
  NPNetscapeFuncs* funcs = browserFuncs();
  if (!funcs || !funcs->getvalue) return NPERR_GENERIC_ERROR;
  return funcs->getvalue(instance, variable, value);
}

NPError NPN_SetValue(NPP instance, NPPVariable variable, void* value) {
  NPNetscapeFuncs* funcs = browserFuncs();
  if (!funcs || !funcs->setvalue) return NPERR_GENERIC_ERROR;
  return funcs->setvalue(instance, variable, value);
}

void NPN_InvalidateRect(NPP instance, NPRect* rect) {
  NPNetscapeFuncs* funcs = browserFuncs();
  if (!funcs || !funcs->invalidaterect) return;
  funcs->invalidaterect(instance, rect);
}
