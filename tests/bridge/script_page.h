// What the suites that run page scripts on the showcase share: the VM they
// run on, the virtual clock, and running a script to its end.
#pragma once

#include <chrono>
#include <string>

#include "browser/browser.h"
#include "platform/timer.h"

namespace kwm::bridge_test {

// The package's jar on the class path, and every JNI call the module and the
// stand-in make checked by the VM: a field of one class read from an object
// of another, say, is fatal rather than an undefined read. (The VM also warns
// of calls the stand-in makes without first checking for a pending
// exception; those are warnings only.)
inline browser::BrowserOptions scriptVmOptions() {
  browser::BrowserOptions options;
  options.java.vmLibrary = browser::defaultJavaVmLibrary();
  options.java.classPath = {KWM_SCRIPT_PACKAGE_JAR};
  options.java.vmOptions = {"-Xcheck:jni"};
  return options;
}

// The world's clock is the virtual one, as in kwm-render: it moves only when a
// test moves it, so a world that animates still settles, however slow the
// build (a sanitizer's) or busy the machine.
class VirtualClock {
 public:
  VirtualClock() { plat::useVirtualClock(true); }
  ~VirtualClock() { plat::useVirtualClock(false); }
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;
};

// "" when the script at `path` ran and its start() returned, else why not.
inline std::string runToEnd(browser::Page& page, const std::string& path) {
  using namespace std::chrono_literals;
  std::string error;
  if (!page.runScript(path, true, &error)) return "not run: " + error;
  if (!page.waitForScript(60s)) return "still running";
  return page.scriptState() == browser::ScriptState::returned ? "" : "failed: " + page.scriptError();
}

// The same for a script whose threads call while the world animates: the
// clock moves a frame (33 ms) at a time until the script has ended, so the
// animations and the update thread run on while the UI thread answers it.
inline std::string runWhileTheWorldAnimates(browser::Browser& browser, browser::Page& page,
                                            const std::string& path) {
  using namespace std::chrono_literals;
  std::string error;
  if (!page.runScript(path, true, &error)) return "not run: " + error;
  const bool ended = browser.runUntil(
      [&] {
        plat::advanceVirtualClock(33);
        return page.scriptState() != browser::ScriptState::running;
      },
      120s);
  if (!ended) return "still running";
  return page.scriptState() == browser::ScriptState::returned ? "" : "failed: " + page.scriptError();
}

}  // namespace kwm::bridge_test
