// A browser table that records what the module asks of it, for the unit tests
// that drive kwm_host directly on the test's thread (its UI thread).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "host_state.h"
#include "np_entry.h"
#include "platform/npapi.h"
#include "platform/sync.h"
#include "platform/window.h"

namespace kwm::host::testing {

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
  }

  NPNetscapeFuncs funcs{};
  std::vector<SetValueCall> setValues;
  std::vector<NPRect> invalidations;
  // What NPN_GetValue answers for NPNVnetscapeWindow; refused while null.
  plat::HWND netscapeWindow = nullptr;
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
