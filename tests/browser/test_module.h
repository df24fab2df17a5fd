// A small plug-in module for the stand-in's tests: it records every plug-in
// call it receives and behaves as the state below tells it. The test reaches the
// state through the module's extra export, kwm_test_module_state().
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/npapi.h"

struct TestModuleState {
  // What the module was given.
  NPNetscapeFuncs* browser = nullptr;
  NPPluginFuncs* plugin = nullptr;
  int initialized = 0;
  int shutdowns = 0;

  // Behaviour.
  bool askWindowless = true;  // NPN_SetValue(NPPVpluginWindowBool, false) in NPP_New
  bool askTransparent = false;
  bool freeSavedData = true;           // NPN_MemFree the saved data NPP_New is given
  std::vector<uint8_t> saveOnDestroy;  // returned from NPP_Destroy when not empty
  NPError newStreamAnswer = NPERR_NO_ERROR;
  uint16_t streamType = NP_NORMAL;
  std::deque<int32_t> writeReadyPlan;  // answers in turn; then writeReadyAfter
  int32_t writeReadyAfter = 0x7FFFFFFF;
  // When not negative: once a stream has taken this many bytes, the module
  // destroys it with cancelReason from inside NPP_Write.
  int64_t cancelAfterBytes = -1;
  NPReason cancelReason = NPRES_USER_BREAK;

  // What the module saw.
  struct New {
    NPP instance;
    std::string mimeType;
    uint16_t mode;
    std::vector<std::pair<std::string, std::string>> params;
    bool hadSaved;
    std::vector<uint8_t> saved;
  };
  struct Stream {
    NPStream* stream;
    std::string url;
    std::string mimeType;
    uint32_t end;
    void* notifyData;
    std::string data;
    std::vector<int32_t> writeSizes;
    std::vector<int32_t> offsets;
    bool destroyed = false;
    NPReason reason = -1;
  };
  struct Notify {
    std::string url;
    NPReason reason;
    void* notifyData;
  };
  struct Event {
    uint16_t event;
    uintptr_t wParam;
    uintptr_t lParam;
    int32_t left, top, right, bottom;  // the area of a paint event
  };
  std::vector<New> news;
  std::vector<NPWindow> windows;
  std::vector<NPWindow*> windowPointers;
  std::vector<Stream> streams;
  std::vector<Notify> notifies;
  std::vector<Event> events;
  std::vector<NPP> destroyed;
  std::vector<std::string> calls;         // plug-in function names in call order
  std::set<std::thread::id> callThreads;  // every thread a plug-in function ran on
};

extern "C" TestModuleState* kwm_test_module_state();
