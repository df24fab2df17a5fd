// The real module, loaded as a browser loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "browser/browser.h"

using namespace kwm::browser;

namespace {

// The scripting glue's names are checked against the catalogue by the bridge's
// tests; here only that nothing else is exported.
TEST(RealModule, ExportsOnlyTheBrowserEntryPointsAndTheScriptingGlue) {
  // nm lists the dynamic symbols that the module defines itself, one to a line, with the name as
  // the last field.
  std::string command = std::string(KWM_NM_PATH) + " -D --defined-only " + KWM_MODULE_PATH;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> exported;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string field;
    std::string last;
    while (fields >> field) last = field;
    if (!last.empty()) exported.insert(last);
  }
  // pclose returns the exit status of nm, so a failed run is reported here and not as a set of
  // missing names.
  ASSERT_EQ(pclose(pipe), 0);
  for (const char* entry : {"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown"}) {
    EXPECT_EQ(exported.count(entry), 1u) << entry;
    // Found entry points are taken out, so whatever is left has to pass as scripting glue.
    exported.erase(entry);
  }
  for (const std::string& name : exported) {
    // rfind at position 0 is a prefix test. Names starting with Java_ must also end in _stub, and
    // the size test comes before the subtraction so that size() - 5 cannot wrap around.
    const bool glue = name.rfind("use_", 0) == 0 || name.rfind("unuse_", 0) == 0 ||
                      name.rfind("register_", 0) == 0 || name.rfind("unregister_", 0) == 0 ||
                      name.rfind("native_com_talvora_kwm22_", 0) == 0 ||
                      (name.rfind("Java_com_talvora_kwm22_", 0) == 0 && name.size() > 5 &&
                       name.compare(name.size() - 5, 5, "_stub") == 0);
    EXPECT_TRUE(glue) << name;
  }
}

TEST(RealModule, RefusesMissingTablesAndNewerBrowsers) {
  // Loaded without a Browser, because these calls pass tables that are null or carry a version of
  // the test's choosing.
  void* module = dlopen(KWM_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto getEntryPoints = reinterpret_cast<NP_GetEntryPointsFunc>(dlsym(module, "NP_GetEntryPoints"));
  auto initialize = reinterpret_cast<NP_InitializeFunc>(dlsym(module, "NP_Initialize"));
  auto shutdown = reinterpret_cast<NP_ShutdownFunc>(dlsym(module, "NP_Shutdown"));
  ASSERT_TRUE(getEntryPoints && initialize && shutdown);
  EXPECT_EQ(getEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  NPNetscapeFuncs newer{};
  newer.size = sizeof newer;
  // The major version is in the high byte and the minor in the low one, so this is 256, major
  // version 1.
  newer.version = (1 << 8) | 0;
  EXPECT_EQ(initialize(&newer), NPERR_INCOMPATIBLE_VERSION_ERROR);
  // Shutdown must succeed even though no initialize call did.
  EXPECT_EQ(shutdown(), NPERR_NO_ERROR);
  dlclose(module);
}

TEST(RealModule, UrlNotifyAndJavaClassNeedMinorVersionNine) {
  // Just below the limit, at it and above it.
  for (uint8_t minor : {uint8_t{8}, uint8_t{9}, uint8_t{11}}) {
    SCOPED_TRACE(static_cast<int>(minor));
    BrowserOptions options;
    options.npapiMinor = minor;
    // The version is fixed when the Browser is built, so each pass has its own browser and loads
    // the module anew.
    Browser browser(options);
    ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
    const NPPluginFuncs& funcs = browser.pluginFuncs();
    // This is the version the module was built with, the same for all three browsers.
    EXPECT_EQ(funcs.version, (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR);
    EXPECT_EQ(funcs.size, sizeof(NPPluginFuncs));
    EXPECT_TRUE(funcs.newp && funcs.destroy && funcs.setwindow && funcs.newstream && funcs.destroystream &&
                funcs.asfile && funcs.writeready && funcs.write && funcs.print && funcs.event);
    // With minor version 8 the entry stays null; with 9 and 11 it is filled in.
    EXPECT_EQ(funcs.urlnotify != nullptr, minor >= 9);
    // Without Java in the stand-in there is no class to hand over in any version.
    EXPECT_EQ(funcs.javaClass, nullptr);
  }
}

TEST(RealModule, AnEmbedLivesAndDiesThroughTheStandIn) {
  Browser browser;
  ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
  Page* page = browser.openPage("about:blank");
  Embed* embed = page->embed({});
  ASSERT_NE(embed, nullptr);
  NPStream stream{};
  // The largest positive 32-bit value: the module sets no limit of its own on a chunk, even for a
  // stream it was not told about.
  EXPECT_EQ(browser.pluginFuncs().writeready(embed->npp(), &stream), 0x7FFFFFFF);
  // Without an instance there is nowhere to keep an embed's data, so NPP_New must report an error.
  EXPECT_EQ(browser.pluginFuncs().newp(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
            NPERR_INVALID_INSTANCE_ERROR);
  browser.pump();
  // The embed goes before the module is unloaded, so its NPP_Destroy can still be called; #1 in
  // the trace is this first embed.
  page->destroyEmbed(embed);
  browser.unloadModule();
  EXPECT_EQ(browser.trace().count("NPP_Destroy(#1) = 0"), 1u);
  EXPECT_EQ(browser.trace().count("NP_Shutdown() = 0"), 1u);
  // Counted after the unload, so that memory the module frees in its shutdown is not taken as
  // still live.
  EXPECT_EQ(browser.liveAllocations(), 0u);
}

}  // namespace
