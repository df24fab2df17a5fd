// kwm-render --script: the script runs before the clock moves, so a script and
// a world give one picture; its output stays off stdout; failures exit 70.
#include <gtest/gtest.h>

#include <string>

#include "render_test_util.h"

using namespace kwm::render_test;

namespace {

// kwm-render runs the VM; in an address-sanitizer build it needs the VM's
// options (java_vm_sanitizer_options.cpp).
const std::string kRender =
    std::string(KWM_SANITIZE) == "address"
        ? std::string("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1 ") +
              KWM_RENDER_PATH
        : std::string(KWM_RENDER_PATH);
const std::string kShowcase = std::string(KWM_EXAMPLES_DIR) + "/showcase.kwm";
const std::string kScripts = KWM_BRIDGE_SCRIPTS;

std::string render(const std::string& options) {
  return kRender + " --size 160x120 --time 0.5 " + options + " -o - " + kShowcase;
}

TEST(RenderScript, ScriptedSettingsGiveTheSamePictureAsTheirOptions) {
  // ShowPlugin turns antialiasing on (and transparency, which the showcase's
  // own background covers): the picture is that of --antialias, every time.
  const Outcome scripted = capture(render("--script " + kScripts + "/ShowPlugin.java"));
  ASSERT_EQ(scripted.code, 0) << scripted.err;
  EXPECT_NE(scripted.err.find("world found, version 2.2 build 5011, view 160 x 120"), std::string::npos)
      << scripted.err;
  EXPECT_NE(scripted.err.find("antialiased true, transparent true"), std::string::npos) << scripted.err;
  // The script printed to System.out, and stdout is still exactly the PNG.
  const Outcome flag = capture(render("--antialias"));
  ASSERT_EQ(flag.code, 0) << flag.err;
  EXPECT_EQ(scripted.out, flag.out);
  const Outcome plain = capture(render(""));
  EXPECT_NE(scripted.out, plain.out);
  EXPECT_EQ(capture(render("--script " + kScripts + "/ShowPlugin.java")).out, scripted.out);
}

TEST(RenderScript, FailingScriptsExit70WithTheirMessage) {
  struct Case {
    const char* script;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"Throws.java", 70, "failed: java.lang.IllegalStateException: thrown by the script"},
      {"Broken.java", 70, "does not compile"},
      {"NoSuchScript.java", 66, "no script file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const Outcome outcome = capture(render(std::string("--script ") + kScripts + "/" + c.script));
    EXPECT_EQ(outcome.code, c.code);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_TRUE(outcome.out.empty());
  }
}

}  // namespace
