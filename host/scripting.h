// The host's side of the scripting bridge.
//
// The bridge sits above the host, so the host declares what it needs of it
// and the module's link step installs the bridge (as with ListenerEvents):
// the binding of the Java classes, which NPP_GetJavaClass and NP_Shutdown run,
// and the per-instance scripting state an instance owns (its listeners).
#pragma once

#include <memory>

#include "platform/npapi.h"

namespace kwm::host {

class ListenerEvents;
class PluginInstance;
class ScriptingPart;

struct ScriptingBinder {
  // Binds the scripting classes; answers the plug-in's Java class or null.
  JRIGlobalRef (*bind)(JRIEnv* env);
  // Unbinds them.
  void (*unbind)(JRIEnv* env);
  // The scripting state of a new instance (its listener dispatcher), made as
  // the instance is built, on the UI thread; null for none.
  std::unique_ptr<ScriptingPart> (*createPart)(PluginInstance& instance);
};

// Not owned; null until the module installs the bridge (unit tests that link
// only the host have none, and then no class is bound).
void setScriptingBinder(const ScriptingBinder* binder);
const ScriptingBinder* scriptingBinder();

// Whatever scripting state an instance holds; the instance destroys it in its
// teardown, on the UI thread.
class ScriptingPart {
 public:
  virtual ~ScriptingPart() = default;
  // Where the instance raises its listener events; null for nowhere.
  virtual ListenerEvents* listenerEvents() { return nullptr; }
};

}  // namespace kwm::host
