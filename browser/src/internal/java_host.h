// The process's Java VM and the JRI environment over JNI (browser/java.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "browser/java.h"
#include "platform/jri.h"

namespace kwm::browser {

class JavaHost {
 public:
  // The VM, started at the first call with a library; later calls answer the
  // same VM whatever their options (its class path was fixed when it started).
  // Null, with *error, when there is no library or the VM failed to start.
  static JavaHost* start(const JavaOptions& options, std::string* error);
  // The VM if it runs, else null.
  static JavaHost* running();

  // The calling thread's environment, attaching the thread when needed (it is
  // detached again when it ends).
  JRIEnv* currentEnv();

  // Peers: 32-bit values standing for a live embed's instance record.
  // Values are never reused; a retired or unknown value resolves to null.
  // Any thread.
  int32_t issuePeer(NPP instance);
  void retirePeer(int32_t peer);
  NPP instanceForPeer(int32_t peer);

  // Makes a plug-in object of `pluginClass` (the module's Java class) with
  // its peer field set; a global reference, or null with *error.
  JRIGlobalRef newPluginObject(JRIGlobalRef pluginClass, int32_t peer, std::string* error);
  void disposeGlobalRef(JRIGlobalRef ref);
  // The text of the exception pending on the calling thread (its toString()),
  // cleared; empty when none is pending.
  std::string takePendingException();

  // On the calling thread (a script thread): loads the page script at `path`
  // and calls its start(plugin) for each plug-in object in turn. System.out
  // goes to System.err when asked, so that a program's own output stays
  // clean. False with *error when the script does not compile, does not load,
  // is not a PageScript, or start() throws (the error is the throwable's text;
  // a compile failure's diagnostics go to System.err as javac writes them).
  bool runPageScript(const std::string& path, const std::vector<JRIGlobalRef>& plugins, bool outputToStderr,
                     std::string* error);

 private:
  JavaHost() = default;
  struct State;
  State* state_ = nullptr;
};

}  // namespace kwm::browser
