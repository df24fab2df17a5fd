// The recording test module (test_module.h).
#include "test_module.h"

#include <cstring>

#include "platform/window.h"

// C linkage keeps the names unmangled so that dlsym can find them, and default visibility exports
// them even in a build that hides symbols.
#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The callbacks are plain functions without an object, so they share this one state. It has no
// lock.
TestModuleState gState;

void called(const char* name) {
  gState.calls.push_back(name);
  gState.callThreads.insert(std::this_thread::get_id());
}

// Finished streams are skipped because a later stream may get the same address. The pointer
// returned is good until the next record is added to the vector.
TestModuleState::Stream* recordOf(NPStream* stream) {
  for (auto& record : gState.streams) {
    if (record.stream == stream && !record.destroyed) return &record;
  }
  return nullptr;
}

NPError testNew(NPMIMEType type, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[],
                NPSavedData* saved) {
  called("New");
  TestModuleState::New record{instance, type ? type : "", mode, {}, saved != nullptr, {}};
  for (int16_t i = 0; i < argc; ++i) record.params.emplace_back(argn[i], argv[i]);
  // The bytes are copied here because the block below may free them.
  if (saved && saved->buf) {
    const auto* bytes = static_cast<const uint8_t*>(saved->buf);
    record.saved.assign(bytes, bytes + saved->len);
  }
  if (saved && gState.freeSavedData) {
    // The buffer goes first, since its address is read from the record that is freed next.
    gState.browser->memfree(saved->buf);
    gState.browser->memfree(saved);
  }
  gState.news.push_back(record);
  // A null value means false: the instance asks not to have a window. NPAPI expects this request
  // during NPP_New.
  if (gState.askWindowless) gState.browser->setvalue(instance, NPPVpluginWindowBool, nullptr);
  if (gState.askTransparent)
    gState.browser->setvalue(instance, NPPVpluginTransparentBool, reinterpret_cast<void*>(1));
  return NPERR_NO_ERROR;
}

NPError testDestroy(NPP instance, NPSavedData** save) {
  called("Destroy");
  gState.destroyed.push_back(instance);
  // The record and its buffer come from the browser's allocator because the browser takes them
  // over and frees them. With nothing to save, *save is left untouched.
  if (!gState.saveOnDestroy.empty()) {
    auto* record = static_cast<NPSavedData*>(gState.browser->memalloc(sizeof(NPSavedData)));
    record->len = static_cast<int32_t>(gState.saveOnDestroy.size());
    record->buf = gState.browser->memalloc(static_cast<uint32_t>(record->len));
    std::memcpy(record->buf, gState.saveOnDestroy.data(), gState.saveOnDestroy.size());
    *save = record;
  }
  return NPERR_NO_ERROR;
}

NPError testSetWindow(NPP, NPWindow* window) {
  called("SetWindow");
  // The copy keeps the values as they were during the call; the pointer lets a test see which
  // structure was passed.
  gState.windows.push_back(*window);
  gState.windowPointers.push_back(window);
  return NPERR_NO_ERROR;
}

NPError testNewStream(NPP, NPMIMEType type, NPStream* stream, NPBool, uint16_t* stype) {
  called("NewStream");
  // A refused stream gets no record, so a later write to it would find none and return -1.
  if (gState.newStreamAnswer != NPERR_NO_ERROR) return gState.newStreamAnswer;
  TestModuleState::Stream record{stream, stream->url, type, stream->end, stream->notifyData, {}, {}, {}};
  gState.streams.push_back(record);
  *stype = gState.streamType;
  return NPERR_NO_ERROR;
}

NPError testDestroyStream(NPP, NPStream* stream, NPReason reason) {
  called("DestroyStream");
  if (auto* record = recordOf(stream)) {
    // The record is marked, not erased, so a test can still read its data after the stream has
    // ended.
    record->destroyed = true;
    record->reason = reason;
  }
  return NPERR_NO_ERROR;
}

void testAsFile(NPP, NPStream*, const char*) { gState.calls.push_back("StreamAsFile"); }

int32_t testWriteReady(NPP, NPStream*) {
  called("WriteReady");
  // With a plan of 0 then 5, the first call answers 0, the second 5, and later calls
  // writeReadyAfter.
  if (gState.writeReadyPlan.empty()) return gState.writeReadyAfter;
  int32_t ready = gState.writeReadyPlan.front();
  gState.writeReadyPlan.pop_front();
  return ready;
}

int32_t testWrite(NPP instance, NPStream* stream, int32_t offset, int32_t len, void* buffer) {
  called("Write");
  auto* record = recordOf(stream);
  // In NPAPI a negative result reports a write error, upon which the browser ends the stream.
  if (!record) return -1;
  // Data is joined in order of arrival, whatever its offset; the offsets are kept apart for the
  // test to check.
  record->data.append(static_cast<const char*>(buffer), static_cast<size_t>(len));
  record->writeSizes.push_back(len);
  record->offsets.push_back(offset);
  // The new bytes count already. With a limit of 10 and writes of 6, the first leaves 6 and goes
  // on, the second reaches 12 and destroys the stream. The record is not touched after that call,
  // which may come back into this module.
  if (gState.cancelAfterBytes >= 0 && static_cast<int64_t>(record->data.size()) >= gState.cancelAfterBytes)
    gState.browser->destroystream(instance, stream, gState.cancelReason);
  return len;
}

void testPrint(NPP, NPPrint*) { gState.calls.push_back("Print"); }

int16_t testHandleEvent(NPP, void* event) {
  called("HandleEvent");
  const auto* e = static_cast<const NPEvent*>(event);
  TestModuleState::Event record{e->event, e->wParam, e->lParam, 0, 0, 0, 0};
  // For a paint, lParam is the address of a rectangle. Its values are copied now, as the rectangle
  // need not outlive the call.
  if (e->event == plat::WM_PAINT) {
    const auto* area = reinterpret_cast<const plat::RECT*>(e->lParam);
    record.left = area->left;
    record.top = area->top;
    record.right = area->right;
    record.bottom = area->bottom;
  }
  gState.events.push_back(record);
  // Nonzero tells the browser that the event was handled.
  return 1;
}

void testUrlNotify(NPP, const char* url, NPReason reason, void* notifyData) {
  called("URLNotify");
  gState.notifies.push_back({url ? url : "", reason, notifyData});
}

}  // namespace

TEST_EXPORT TestModuleState* kwm_test_module_state() { return &gState; }

TEST_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* funcs) {
  // The tables are kept by pointer here and in NP_Initialize, not copied, so the browser's tables
  // have to live as long as they are used.
  gState.plugin = funcs;
  funcs->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
  funcs->newp = testNew;
  funcs->destroy = testDestroy;
  funcs->setwindow = testSetWindow;
  funcs->newstream = testNewStream;
  funcs->destroystream = testDestroyStream;
  funcs->asfile = testAsFile;
  funcs->writeready = testWriteReady;
  funcs->write = testWrite;
  funcs->print = testPrint;
  funcs->event = testHandleEvent;
  funcs->urlnotify = testUrlNotify;
  return NPERR_NO_ERROR;
}

TEST_EXPORT NPError NP_Initialize(NPNetscapeFuncs* funcs) {
  gState.browser = funcs;
  ++gState.initialized;
  return NPERR_NO_ERROR;
}

TEST_EXPORT NPError NP_Shutdown() {
  ++gState.shutdowns;
  return NPERR_NO_ERROR;
}
