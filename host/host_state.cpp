#include "host_state.h"

#include "scripting.h"

#include <atomic>

#include "images/register.h"
#include "loader/animation_stream_decoder.h"
#include "loader/clipart_loader.h"
#include "loader/record_factory.h"
#include "loop/module_state.h"
#include "loop/window_class.h"
#include "platform/window.h"
#include "renderer/offscreen.h"
#include "standard_cursors.h"

namespace kwm::host {
namespace {

int32_t gPendingDestroyCount = 0;
const plat::ResourceTable* gResources = nullptr;
// Atomic only for the reader: "BYTE" may be asked on any thread.
std::atomic<uint32_t> gProgressByteCount{0};

uint32_t readProgressByteCount() { return gProgressByteCount.load(std::memory_order_relaxed); }

}  // namespace

void attachModule(const plat::ResourceTable* resources) {
  if (resources) {
    gResources = resources;
    loadStandardCursors(*resources);
  }
  // Each step is idempotent, so attaching again after a detach restores the reader.
  loop::probeModuleOnce();
  loader::registerRecordClasses();
  loader::installClipartLoader();
  loader::installAnimationStreamLoader();
  images::registerImageClasses();
  renderer::installOffscreenRenderers();
  loop::moduleState().setProgressByteCountReader(&readProgressByteCount);
}

const plat::ResourceTable* resourceTable() { return gResources; }

namespace {
const ScriptingBinder* gScriptingBinder = nullptr;
}  // namespace

void setScriptingBinder(const ScriptingBinder* binder) { gScriptingBinder = binder; }
const ScriptingBinder* scriptingBinder() { return gScriptingBinder; }

void detachModule() {
  gResources = nullptr;
  destroyStandardCursors();
  loop::moduleState().setProgressByteCountReader(nullptr);
  // A class keeps the procedure it was registered with; a module loaded again
  // at another address would otherwise find a class that calls into freed code.
  for (loop::WindowKind kind : {loop::WindowKind::mainThreadCaller, loop::WindowKind::windowlessChild,
                                loop::WindowKind::rendererWindow}) {
    plat::UnregisterClassA(loop::windowClassName(kind).text, nullptr);
  }
}

int32_t pendingDestroyCount() { return gPendingDestroyCount; }

void enterDestroy() { ++gPendingDestroyCount; }

bool leaveDestroy() { return --gPendingDestroyCount == 0; }

uint32_t progressByteCount() { return readProgressByteCount(); }

void setProgressByteCount(uint32_t count) { gProgressByteCount.store(count, std::memory_order_relaxed); }

}  // namespace kwm::host
