// The module's entry points, the plug-in functions' argument checks and the
// browser-table wrappers, against a browser table the test fills.
#include <gtest/gtest.h>

#include "browser_funcs.h"
#include "np_entry.h"
#include "npp_functions.h"

namespace {

// Counts the calls the module makes into the test's browser table.
struct FakeBrowser {
  // The counters are static because the table holds plain function pointers, and a lambda can only
  // become one if it captures nothing.
  static inline int getUrlNotify = 0;
  static inline int destroyStream = 0;
  static inline int memAlloc = 0;
  static inline int setValue = 0;
  static inline int invalidate = 0;

  // Each call also zeroes the counters, so a test counts from its latest table. The version has
  // the major number in the high byte and the minor in the low: 0.11 is 0x000B, 1.11 is 0x010B.
  // Entries not assigned here, such as getvalue, stay null, and the wrapper test relies on that.
  static NPNetscapeFuncs table(uint8_t major, uint8_t minor) {
    getUrlNotify = destroyStream = memAlloc = setValue = invalidate = 0;
    NPNetscapeFuncs funcs{};
    funcs.size = sizeof funcs;
    funcs.version = static_cast<uint16_t>((major << 8) | minor);
    funcs.geturlnotify = [](NPP, const char*, const char*, void*) -> NPError {
      ++getUrlNotify;
      return NPERR_NO_ERROR;
    };
    funcs.destroystream = [](NPP, NPStream*, NPReason) -> NPError {
      ++destroyStream;
      return NPERR_NO_ERROR;
    };
    funcs.memalloc = [](uint32_t) -> void* {
      ++memAlloc;
      return nullptr;
    };
    funcs.setvalue = [](NPP, NPPVariable, void*) -> NPError {
      ++setValue;
      return NPERR_NO_ERROR;
    };
    funcs.invalidaterect = [](NPP, NPRect*) { ++invalidate; };
    return funcs;
  }
};

class EntryPoints : public ::testing::Test {
 protected:
  // The module keeps pointers to tables that are locals of the tests, so they must be dropped
  // after each test, including one that ended early at a failed ASSERT.
  void TearDown() override { NP_Shutdown(); }
};

TEST_F(EntryPoints, GetEntryPointsFillsTheTableAndKeepsItsSize) {
  EXPECT_EQ(NP_GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  NPPluginFuncs funcs{};
  funcs.size = 12345;
  ASSERT_EQ(NP_GetEntryPoints(&funcs), NPERR_NO_ERROR);
  // The size belongs to the browser and is left alone, even an odd one, while the version is
  // filled in.
  EXPECT_EQ(funcs.size, 12345);
  EXPECT_EQ(funcs.version, 11);
  EXPECT_EQ(funcs.newp, &NPP_New);
  EXPECT_EQ(funcs.destroy, &NPP_Destroy);
  EXPECT_EQ(funcs.setwindow, &NPP_SetWindow);
  EXPECT_EQ(funcs.newstream, &NPP_NewStream);
  EXPECT_EQ(funcs.destroystream, &NPP_DestroyStream);
  EXPECT_EQ(funcs.asfile, &NPP_StreamAsFile);
  EXPECT_EQ(funcs.writeready, &NPP_WriteReady);
  EXPECT_EQ(funcs.write, &NPP_Write);
  EXPECT_EQ(funcs.print, &NPP_Print);
  EXPECT_EQ(funcs.event, &NPP_HandleEvent);
  EXPECT_EQ(funcs.urlnotify, nullptr) << "added by NP_Initialize";
  // The module remembers the browser's own table, not a copy, which is how NP_Initialize can add
  // to it later.
  EXPECT_EQ(kwm::host::pluginFuncs(), &funcs);
}

// Version 0.8 is accepted but gets no urlnotify, 0.9 and later get it, and major version 1 is
// refused with the slots untouched.
TEST_F(EntryPoints, InitializeAddsUrlNotifyFromMinorVersionNine) {
  struct Case {
    uint8_t major;
    uint8_t minor;
    NPError result;
    bool urlNotify;
  };
  const Case cases[] = {
      {0, 8, NPERR_NO_ERROR, false},
      {0, 9, NPERR_NO_ERROR, true},
      {0, 11, NPERR_NO_ERROR, true},
      {1, 11, NPERR_INCOMPATIBLE_VERSION_ERROR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.major} << "." << int{c.minor});
    NPPluginFuncs plugin{};
    // A value of its own, to see that an old browser's slot stays as it was.
    plugin.javaClass = reinterpret_cast<JRIGlobalRef>(0x1);
    // Has to come before NP_Initialize, which writes urlnotify and javaClass into the table
    // registered here.
    ASSERT_EQ(NP_GetEntryPoints(&plugin), NPERR_NO_ERROR);
    NPNetscapeFuncs browser = FakeBrowser::table(c.major, c.minor);
    EXPECT_EQ(NP_Initialize(&browser), c.result);
    EXPECT_EQ(plugin.urlnotify == &NPP_URLNotify, c.urlNotify);
    // No Java environment: the class handed over is null.
    EXPECT_EQ(plugin.javaClass, c.urlNotify ? nullptr : reinterpret_cast<JRIGlobalRef>(0x1));
    EXPECT_EQ(kwm::host::browserFuncs(), &browser) << "kept even when refused";
    NP_Shutdown();
  }
  EXPECT_EQ(NP_Initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
}

TEST_F(EntryPoints, ShutdownForgetsTheTables) {
  NPPluginFuncs plugin{};
  NP_GetEntryPoints(&plugin);
  NPNetscapeFuncs browser = FakeBrowser::table(0, 11);
  NP_Initialize(&browser);
  EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
  EXPECT_EQ(kwm::host::browserFuncs(), nullptr);
  EXPECT_EQ(kwm::host::pluginFuncs(), nullptr);
  EXPECT_EQ(NPN_MemAlloc(16), nullptr);
  // The fake allocator returns null as well, so the null result alone proves nothing; the zero
  // count shows that the table was not called.
  EXPECT_EQ(FakeBrowser::memAlloc, 0);
}

// The two wrappers have different thresholds: NPN_DestroyStream needs minor version 8 and
// NPN_GetURLNotify needs 9. Version 8 therefore separates them, with one refused and the other
// passed on.
TEST_F(EntryPoints, BrowserWrappersCheckTheMinorVersion) {
  struct Case {
    uint8_t minor;
    NPError getUrlNotify;
    NPError destroyStream;
  };
  const Case cases[] = {
      {7, NPERR_INCOMPATIBLE_VERSION_ERROR, NPERR_INCOMPATIBLE_VERSION_ERROR},
      {8, NPERR_INCOMPATIBLE_VERSION_ERROR, NPERR_NO_ERROR},
      {9, NPERR_NO_ERROR, NPERR_NO_ERROR},
  };
  NPP_t instance{};
  NPStream stream{};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.minor});
    NPNetscapeFuncs browser = FakeBrowser::table(0, c.minor);
    NP_Initialize(&browser);
    EXPECT_EQ(NPN_GetURLNotify(&instance, "a.png", nullptr, nullptr), c.getUrlNotify);
    EXPECT_EQ(FakeBrowser::getUrlNotify, c.getUrlNotify == NPERR_NO_ERROR ? 1 : 0)
        << "refused without a call";
    EXPECT_EQ(NPN_DestroyStream(&instance, &stream, NPRES_USER_BREAK), c.destroyStream);
    EXPECT_EQ(FakeBrowser::destroyStream, c.destroyStream == NPERR_NO_ERROR ? 1 : 0);
    // The others are called in every version.
    NPN_MemAlloc(4);
    NPN_SetValue(&instance, NPPVpluginWindowBool, nullptr);
    NPN_InvalidateRect(&instance, nullptr);
    // One call of each, counted from the zeroes that table() set at the start of this round.
    EXPECT_EQ(FakeBrowser::memAlloc + FakeBrowser::setValue + FakeBrowser::invalidate, 3);
    // Entries the browser left empty answer as refusals.
    EXPECT_EQ(NPN_GetValue(&instance, NPNVnetscapeWindow, nullptr), NPERR_GENERIC_ERROR);
    EXPECT_EQ(NPN_GetJavaEnv(), nullptr);
    NP_Shutdown();
  }
}

// The functions that return an error answer with the invalid instance code. NPP_HandleEvent has no
// error code to return and answers 0, meaning not handled.
TEST(PluginFunctions, RefuseANullInstance) {
  NPWindow window{};
  NPStream stream{};
  uint16_t type = 0;
  EXPECT_EQ(NPP_New(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(NPP_Destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(NPP_SetWindow(nullptr, &window), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(NPP_NewStream(nullptr, nullptr, &stream, false, &type), NPERR_INVALID_INSTANCE_ERROR);
  NPEvent event{};
  EXPECT_EQ(NPP_HandleEvent(nullptr, &event), 0);
}

// The handle is valid but its private data is null, so there is no plug-in instance behind it.
// With a null stream as well, NPP_NewStream reports the parameter and not the instance, so the
// stream is checked first.
TEST(PluginFunctions, StreamFunctionsAnswerAsTheBrowserExpects) {
  NPP_t instance{};
  NPStream stream{};
  char bytes[8] = {};
  uint16_t type = 0;
  // A world stream needs an instance behind the handle.
  EXPECT_EQ(NPP_NewStream(&instance, nullptr, &stream, false, &type), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(NPP_NewStream(&instance, nullptr, nullptr, false, &type), NPERR_INVALID_PARAM);
  // The largest positive 32-bit integer, meaning any amount may be sent. The arguments play no
  // part, so even nulls get the same answer.
  EXPECT_EQ(NPP_WriteReady(&instance, &stream), 0x7FFFFFFF);
  EXPECT_EQ(NPP_WriteReady(nullptr, nullptr), 0x7FFFFFFF);
  // A stream without private data takes its bytes and ends quietly.
  EXPECT_EQ(NPP_Write(&instance, &stream, 100, 8, bytes), 8);
  // A missing stream, a missing buffer or a length of zero each consume nothing and return 0, not
  // a negative error.
  EXPECT_EQ(NPP_Write(&instance, nullptr, 0, 8, bytes), 0);
  EXPECT_EQ(NPP_Write(&instance, &stream, 0, 8, nullptr), 0);
  EXPECT_EQ(NPP_Write(&instance, &stream, 0, 0, bytes), 0);
  EXPECT_EQ(NPP_DestroyStream(&instance, nullptr, NPRES_DONE), NPERR_INVALID_PARAM);
  EXPECT_EQ(NPP_DestroyStream(&instance, &stream, NPRES_DONE), NPERR_NO_ERROR);
  NPP_URLNotify(&instance, "x", NPRES_DONE, nullptr);  // no request: nothing
}

TEST(PluginFunctions, FullPagePrintingIsLeftToTheBrowser) {
  NPP_t instance{};
  NPPrint print{};
  print.mode = NP_FULL;
  // Set to true beforehand so that the test can see NPP_Print clear it; false tells the browser to
  // print the page itself.
  print.print.fullPrint.pluginPrinted = true;
  NPP_Print(&instance, &print);
  EXPECT_FALSE(print.print.fullPrint.pluginPrinted);
  NPP_Print(nullptr, &print);  // nothing to do, and no crash
}

}  // namespace
