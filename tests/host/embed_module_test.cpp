// The instance spine through the browser stand-in and the real module: an
// embed is created, gets its window, updates and asks to be painted, and dies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser.h"
#include "platform/window.h"

using namespace kwm::browser;

namespace {

// Index of the first trace line that starts with prefix (indentation aside).
size_t lineOf(const Trace& trace, const std::string& prefix) {
  const std::vector<std::string> lines = trace.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find_first_not_of(' ') != std::string::npos &&
        lines[i].compare(lines[i].find_first_not_of(' '), prefix.size(), prefix) == 0)
      return i;
  }
  return lines.size();
}

TEST(EmbedModule, AWindowlessEmbedIsAskedToPaintAfterItsFirstUpdate) {
  Browser browser;
  ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
  Page* page = browser.openPage("about:blank");
  EmbedSpec spec;
  spec.width = 200;
  spec.height = 100;
  spec.params = {{"Transparent", "false"}, {"SaveState", "yes"}};
  Embed* embed = page->embed(spec);
  ASSERT_NE(embed, nullptr);
  EXPECT_TRUE(embed->windowless());
  EXPECT_TRUE(embed->transparent()) << "until the first opaque paint";
  // The instance asks for windowless mode while it is built and again when the
  // parameters are applied.
  EXPECT_EQ(browser.trace().count("NPN_SetValue(#1, NPPVpluginWindowBool, false) = 0"), 2u);
  EXPECT_EQ(browser.trace().count("NPN_SetValue(#1, NPPVpluginTransparentBool, true) = 0"), 2u);
  EXPECT_EQ(browser.trace().count("NPN_GetValue(#1, NPNVnetscapeWindow) = 0"), 1u);

  // frameRendered -> requestRepaint -> NPN_InvalidateRect of the whole plug-in.
  const std::string request = "NPN_InvalidateRect(#1, 0,0-200,100)";
  ASSERT_TRUE(browser.runUntil([&] { return browser.trace().count(request) > 0; }));
  EXPECT_LT(lineOf(browser.trace(), "NPP_SetWindow(#1"), lineOf(browser.trace(), request));
  // The request becomes a paint event; its handler comes with presentation.
  ASSERT_TRUE(browser.runUntil([&] { return browser.trace().count("NPP_HandleEvent(#1, WM_PAINT") > 1; }));

  page->destroyEmbed(embed);
  EXPECT_EQ(browser.trace().count("NPP_Destroy(#1) = 0"), 1u);
  browser.unloadModule();
  EXPECT_EQ(browser.liveAllocations(), 0u);
}

TEST(EmbedModule, AWindowedEmbedLivesAndDies) {
  Browser browser;
  ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
  PageOptions options;
  options.allowWindowless = false;
  Page* page = browser.openPage("about:blank", options);
  Embed* embed = page->embed({});
  ASSERT_NE(embed, nullptr);
  ASSERT_FALSE(embed->windowless());
  plat::HWND child = embed->childWindow();
  ASSERT_NE(child, nullptr);
  const plat::LONG_PTR subclassed = plat::GetWindowLongPtrA(child, plat::GWLP_WNDPROC);
  // The module's map answers double clicks itself.
  EXPECT_EQ(embed->sendEvent(plat::WM_LBUTTONDBLCLK, 0, 0), 0);
  embed->moveTo(10, 10, 300, 200);
  EXPECT_EQ(plat::GetWindowLongPtrA(child, plat::GWLP_WNDPROC), subclassed)
      << "the same window stays subclassed";
  browser.runFor(50);
  page->destroyEmbed(embed);
  EXPECT_EQ(browser.trace().count("NPP_Destroy(#1) = 0"), 1u);
  browser.unloadModule();
}

TEST(EmbedModule, TheModuleCanBeLoadedAgainAfterItsWindowsClassesWent) {
  // Each load registers the module's window classes with its own procedures;
  // unloading takes them away again, so the next load's windows call live code.
  const char* kCallerClass = "ATL:4B570001";  // the main-thread caller's window
  const char* kChildClass = "ATL:4B570002";   // the windowless embed's hidden child
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Browser browser;
    ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
    Page* page = browser.openPage("about:blank");
    Embed* embed = page->embed({});
    ASSERT_NE(embed, nullptr);
    ASSERT_TRUE(browser.runUntil([&] { return browser.trace().count("NPN_InvalidateRect(#") > 0; }));
    plat::WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    EXPECT_TRUE(plat::GetClassInfoExA(nullptr, kCallerClass, &info));
    EXPECT_TRUE(plat::GetClassInfoExA(nullptr, kChildClass, &info));
    page->destroyEmbed(embed);
    browser.unloadModule();
    EXPECT_FALSE(plat::GetClassInfoExA(nullptr, kCallerClass, &info));
    EXPECT_FALSE(plat::GetClassInfoExA(nullptr, kChildClass, &info));
  }
}

}  // namespace
