// A browser table that records what the module asks of it, for the unit tests
// that drive kwm_host directly on the test's thread (its UI thread).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host_state.h"
#include "np_entry.h"
#include "platform/npapi.h"
#include "platform/sync.h"
#include "platform/window.h"

namespace kwm::host::testing {

// One NPN_GetURLNotify the module made.
struct UrlRequestCall {
  std::string url;
  bool hasTarget;
  void* notifyData;
};

struct DestroyStreamCall {
  NPStream* stream;
  NPReason reason;
};

struct SetValueCall {
  NPPVariable variable;
  bool value;
  bool operator==(const SetValueCall&) const = default;
};

class RecordingBrowser {
 public:
  static RecordingBrowser& get() {
    static RecordingBrowser browser;
    return browser;
  }

  void reset(uint8_t minor = NP_VERSION_MINOR) {
    setValues.clear();
    invalidations.clear();
    urlRequests.clear();
    destroyedStreams.clear();
    for (void* block : blocks) std::free(block);
    blocks.clear();
    allocationsLeft = -1;
    urlNotifyAnswer = NPERR_NO_ERROR;
    onDestroyStream = nullptr;
    netscapeWindow = nullptr;
    funcs = NPNetscapeFuncs{};
    funcs.size = sizeof funcs;
    funcs.version = static_cast<uint16_t>((NP_VERSION_MAJOR << 8) | minor);
    funcs.setvalue = [](NPP, NPPVariable variable, void* value) -> NPError {
      get().setValues.push_back({variable, value != nullptr});
      return NPERR_NO_ERROR;
    };
    funcs.getvalue = [](NPP, NPNVariable variable, void* value) -> NPError {
      if (variable != NPNVnetscapeWindow || !get().netscapeWindow) return NPERR_GENERIC_ERROR;
      *static_cast<plat::HWND*>(value) = get().netscapeWindow;
      return NPERR_NO_ERROR;
    };
    funcs.invalidaterect = [](NPP, NPRect* rect) { get().invalidations.push_back(*rect); };
    funcs.geturlnotify = [](NPP, const char* url, const char* target, void* notifyData) -> NPError {
      get().urlRequests.push_back({url ? url : "", target != nullptr, notifyData});
      return get().urlNotifyAnswer;
    };
    funcs.destroystream = [](NPP, NPStream* stream, NPReason reason) -> NPError {
      get().destroyedStreams.push_back({stream, reason});
      if (get().onDestroyStream) get().onDestroyStream(stream, reason);
      return NPERR_NO_ERROR;
    };
    funcs.memalloc = [](uint32_t size) -> void* {
      RecordingBrowser& b = get();
      if (b.allocationsLeft == 0) return nullptr;
      if (b.allocationsLeft > 0) --b.allocationsLeft;
      void* block = std::malloc(size ? size : 1);
      b.blocks.insert(block);
      return block;
    };
    funcs.memfree = [](void* block) {
      if (get().blocks.erase(block)) std::free(block);
    };
  }

  NPNetscapeFuncs funcs{};
  std::vector<SetValueCall> setValues;
  std::vector<NPRect> invalidations;
  // What NPN_GetValue answers for NPNVnetscapeWindow; refused while null.
  plat::HWND netscapeWindow = nullptr;
  std::vector<UrlRequestCall> urlRequests;
  std::vector<DestroyStreamCall> destroyedStreams;
  // What NPN_GetURLNotify answers.
  NPError urlNotifyAnswer = NPERR_NO_ERROR;
  // Runs inside NPN_DestroyStream, as a browser that ends the stream at once.
  std::function<void(NPStream*, NPReason)> onDestroyStream;
  // NPN_MemAlloc blocks not yet freed; allocationsLeft (when not negative)
  // counts the allocations that still succeed.
  std::set<void*> blocks;
  int allocationsLeft = -1;
};

// Each test starts with an attached module and a fresh recording browser.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    attachModule();
    RecordingBrowser::get().reset();
    ASSERT_EQ(NP_Initialize(&RecordingBrowser::get().funcs), NPERR_NO_ERROR);
  }
  void TearDown() override { NP_Shutdown(); }

  static RecordingBrowser& browser() { return RecordingBrowser::get(); }
};

// Delivers messages sent to this thread until done() holds; false when the
// real-time deadline passes first. It waits for sent messages, so it wakes as
// soon as another thread's send arrives.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    plat::MsgWaitForMultipleObjects(0, nullptr, plat::FALSE, 100, plat::QS_SENDMESSAGE);
    plat::MSG message;
    plat::PeekMessageA(&message, nullptr, 0, 0, plat::PM_NOREMOVE);
  }
  return true;
}

}  // namespace kwm::host::testing
