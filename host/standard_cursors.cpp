#include "standard_cursors.h"

#include <atomic>

#include "platform/gdi.h"

namespace kwm::host {
namespace {

// Written at attach and detach, read by every instance on its UI thread; with
// several UI threads an instance may read while another thread attaches.
std::atomic<plat::HCURSOR> gCursors[kStandardCursorCount] = {};

}  // namespace

void loadStandardCursors(const plat::ResourceTable& resources) {
  for (int32_t type = 0; type < kStandardCursorCount; ++type) {
    if (gCursors[type].load()) continue;
    gCursors[type].store(
        plat::loadCursorResource(resources, kFirstCursorResource + static_cast<uint32_t>(type)));
  }
}

void destroyStandardCursors() {
  for (auto& cursor : gCursors) {
    if (plat::HCURSOR c = cursor.exchange(nullptr)) plat::DestroyCursor(c);
  }
}

plat::HCURSOR standardCursor(int32_t type) {
  if (type < 0 || type >= kStandardCursorCount) return nullptr;
  return gCursors[type].load();
}

}  // namespace kwm::host
