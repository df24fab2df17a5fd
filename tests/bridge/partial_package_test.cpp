// Binding against a package that lacks most classes (java/, the tests' own):
// each missing class is reported with its path, the others still bind, and
// the plug-in's class works.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "browser/browser.h"

using namespace kwm::browser;
using namespace std::chrono_literals;

namespace {

TEST(PartialPackage, MissingClassesAreReportedAndTheOthersBind) {
  BrowserOptions options;
  options.java.vmLibrary = defaultJavaVmLibrary();
  options.java.classPath = {KWM_SCRIPT_PACKAGE_JAR};
  Browser browser(options);
  ASSERT_TRUE(browser.loadModule(KWM_MODULE_PATH)) << browser.error();
  // The first class missing is the one reported: a bind goes on past it, and
  // the exception it posted stays the one pending.
  bool reported = false;
  for (const auto& line : browser.trace().lines())
    reported = reported || line.find("java.lang.ClassNotFoundException: com/talvora/kwm22/AmbientLight") !=
                               std::string::npos;
  EXPECT_TRUE(reported);
  ASSERT_NE(browser.pluginFuncs().javaClass, nullptr);
  Page* page = browser.openPage(std::string("file://") + KWM_EXAMPLES_DIR + "/page.html");
  EmbedSpec spec;
  spec.width = 160;
  spec.height = 120;
  Embed* embed = page->createEmbed(spec);
  ASSERT_NE(embed, nullptr);
  ASSERT_TRUE(embed->setWindow());
  std::string error;
  ASSERT_TRUE(page->runScript(std::string(KWM_BRIDGE_SCRIPTS) + "/PartialPackage.java", true, &error))
      << error;
  ASSERT_TRUE(page->waitForScript(60s));
  EXPECT_EQ(page->scriptState(), ScriptState::returned) << page->scriptError();
}

}  // namespace
