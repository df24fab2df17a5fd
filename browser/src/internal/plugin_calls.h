// The stand-in's calls into the module's plug-in table, each traced. An entry
// the module left empty is traced as missing and answers as a failed call.
#pragma once

#include <cstdint>
#include <string>

#include "browser/observer.h"
#include "platform/npapi.h"
#include "platform/types.h"

namespace kwm::browser {

class Trace;
class Embed;

class PluginCalls {
 public:
  PluginCalls(const NPPluginFuncs& funcs, Trace& trace) : funcs_(funcs), trace_(trace) {}

  NPError newInstance(Embed& embed, char* mimeType, int16_t argc, char** argn, char** argv,
                      NPSavedData* saved);
  NPError destroy(Embed& embed, NPSavedData** save);
  NPError setWindow(Embed& embed, NPWindow* window);
  NPError newStream(Embed& embed, int streamId, char* mimeType, NPStream* stream, uint16_t* stype);
  NPError destroyStream(Embed& embed, int streamId, NPStream* stream, NPReason reason);
  void streamAsFile(Embed& embed, int streamId, NPStream* stream, const char* path);
  int32_t writeReady(Embed& embed, int streamId, NPStream* stream);
  int32_t write(Embed& embed, int streamId, NPStream* stream, int32_t offset, int32_t len, void* buffer);
  // paintRect, when given, is the area of a paint event, for the trace.
  int16_t handleEvent(Embed& embed, NPEvent* event, const plat::RECT* paintRect = nullptr);
  void urlNotify(Embed& embed, const char* url, NPReason reason, void* notifyData);

 private:
  const NPPluginFuncs& funcs_;
  Trace& trace_;
};

// Trace formatting shared by both directions (quoted and reasonName are in
// observer.h).
const char* messageName(unsigned message);
std::string embedTag(const Embed& embed);

}  // namespace kwm::browser
