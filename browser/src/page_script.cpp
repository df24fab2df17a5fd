// A page's script: the embeds' plug-in objects and the script thread.
#include <utility>

#include "browser/browser.h"
#include "browser/page.h"
#include "internal/java_host.h"

namespace kwm::browser {

// Runs a page's script on a thread of its own, giving it the plug-in objects of the live embeds,
// and lets the page wait for that thread or end it. The script thread stores its error text under
// the mutex, then publishes the final state, then wakes the browser, which is what waitForScript
// depends on. A new run is refused while one is still running.
bool Page::runScript(const std::string& path, bool outputToStderr, std::string* error) {
  auto refuse = [&](const std::string& why) {
    browser_.trace().note("# script " + path + " not run: " + why);
    if (error) *error = why;
    return false;
  };
  if (scriptState() == ScriptState::running) return refuse("a script of the page still runs");
  JavaHost* java = JavaHost::running();
  if (!java) return refuse("the browser has no Java");
  if (!browser_.moduleLoaded()) return refuse("no module is loaded");
  JRIGlobalRef pluginClass = browser_.pluginFuncs().javaClass;
  if (!pluginClass) return refuse("the module offers no plug-in class");
  if (embeds_.empty()) return refuse("the page has no embed");
  std::vector<JRIGlobalRef> plugins;
  for (const auto& embed : embeds_) {
    if (!embed->alive_) continue;
    // An object made by an earlier run is used again, so a refusal partway through this loop keeps
    // the objects already made for the next attempt.
    if (!embed->pluginObject_) {
      const int32_t peer = java->issuePeer(embed->npp());
      std::string why;
      embed->pluginObject_ = java->newPluginObject(pluginClass, peer, &why);
      if (!embed->pluginObject_) {
        // The peer had to be issued before the object that takes it; with no object made, it is
        // given back here.
        java->retirePeer(peer);
        return refuse(why);
      }
      embed->peer_ = peer;
    }
    plugins.push_back(embed->pluginObject_);
  }
  // A finished run leaves its thread joinable, and assigning over a joinable std::thread would
  // terminate the program.
  if (scriptThread_.joinable()) scriptThread_.join();
  {
    std::lock_guard lock(scriptMutex_);
    scriptError_.clear();
  }
  // Set before the thread exists, or a quick script could store its final state first and then be
  // marked as running.
  scriptState_.store(ScriptState::running, std::memory_order_release);
  browser_.trace().note("# script " + path + " started");
  // The plug-in objects stay alive until the embeds go, which waits for the
  // thread's start() calls to end (endScript).
  scriptThread_ = std::thread([this, java, path, plugins = std::move(plugins), outputToStderr] {
    std::string why;
    const bool ok = java->runPageScript(path, plugins, outputToStderr, &why);
    {
      std::lock_guard lock(scriptMutex_);
      scriptError_ = why;
    }
    scriptState_.store(ok ? ScriptState::returned : ScriptState::failed, std::memory_order_release);
    browser_.wake();
  });
  return true;
}

std::string Page::scriptError() const {
  std::lock_guard lock(scriptMutex_);
  return scriptError_;
}

bool Page::waitForScript(std::chrono::milliseconds limit) {
  if (scriptState() != ScriptState::running) return true;
  return browser_.runUntil([this] { return scriptState() != ScriptState::running; }, limit);
}

void Page::endScript() {
  if (!scriptThread_.joinable()) return;
  // start() may be waiting for this thread to answer one of its calls.
  if (waitForScript(std::chrono::seconds(30))) {
    scriptThread_.join();
  } else {
    browser_.trace().note("# the page's script is still in start(); left to run");
    scriptThread_.detach();
  }
}

}  // namespace kwm::browser
