// What a host of the stand-in may watch, as typed events: streams opening and
// ending, bytes the module took, repaint requests, paints, and the results of
// the calls into the module. The trace (trace.h) is one listener; an app that
// needs a figure or a failure reads it here, never from the trace's text.
//
// Every event is delivered on the UI thread, in the order it happened, to
// every observer added, in the order they were added. An observer must not add
// or remove observers from inside an event.
#pragma once

#include <cstdint>
#include <string>

#include "platform/npapi.h"

namespace kwm::browser {

class Embed;

// The events say as they happen what the embed's StreamRecords (page.h) keep
// afterwards.

// A stream the stand-in opened for an embed: its world stream (the "src"
// parameter) or a URL the module asked for.
struct StreamInfo {
  int id = 0;
  // The URL the module is told.
  std::string url;
  // The URL as it was asked for, before it was resolved against the page.
  std::string requested;
  // Asked for by the module (NPN_GetURLNotify); false for the world stream.
  bool fromModule = false;
  // Known once the source answered (streamOpened); empty before.
  std::string mimeType;
  // The length the source announced; 0 when unknown.
  uint32_t length = 0;
  // The HTTP status of an http(s) answer; 0 when there is none.
  int httpStatus = 0;
};

// Why a stream ended, as far as the stand-in knows.
enum class StreamOutcome {
  Done,           // every byte delivered and the source said done
  NetworkError,   // the source failed (NPRES_NETWORK_ERR) before its end
  UserBreak,      // the instance went away first, or the module broke it off
  Refused,        // the stand-in refused the request (see the reason)
  ModuleRefused,  // NPP_NewStream answered an error
  ModuleEnded,    // the module ended it itself (NPN_DestroyStream or a negative NPP_Write)
};

const char* outcomeName(StreamOutcome outcome);
// "NPRES_DONE", "NPRES_NETWORK_ERR", "NPRES_USER_BREAK" or "unknown reason".
const char* reasonName(NPReason reason);
// Text in double quotes, with quotes, backslashes and control characters
// escaped; "null" for none. How the stand-in shows URLs and strings.
std::string quoted(const char* text);

struct StreamEnd {
  StreamOutcome outcome = StreamOutcome::Done;
  // The reason the module was told (NPP_DestroyStream or NPP_URLNotify).
  NPReason reason = NPRES_DONE;
  // Bytes the module took: the sum of its positive NPP_Write answers.
  uint64_t bytesTaken = 0;
  // Whether NPP_NewStream was called (false: the request failed before a stream).
  bool opened = false;
  // Why it ended other than by completing, in words (as the embed's
  // StreamRecord says it); empty when it completed.
  std::string why;
  // The HTTP status of the answer; 0 when there is none.
  int httpStatus = 0;
};

// A call the stand-in made into the module.
enum class ModuleCall {
  New,
  Destroy,
  SetWindow,
  NewStream,
  DestroyStream,
  StreamAsFile,
  WriteReady,
  Write,
  HandleEvent,
  UrlNotify,
};

// What a call into the module answered.
struct ModuleCallResult {
  ModuleCall call = ModuleCall::New;
  // The NPError, the byte count of NPP_WriteReady and NPP_Write, or the event's
  // answer; 0 for the calls that answer nothing.
  int64_t result = 0;
  // The module left the entry empty (the call was answered as failed).
  bool missing = false;
  // The stream of a stream call; 0 otherwise.
  int streamId = 0;
  // HandleEvent: the window message.
  unsigned message = 0;
};

class BrowserObserver {
 public:
  virtual ~BrowserObserver() = default;
  // The stand-in refused a request (origin.h, or no source for it); the stream
  // still ends, as any failed download does, with outcome Refused.
  virtual void streamRefused(Embed& embed, const StreamInfo& stream, const std::string& why) {
    (void)embed;
    (void)stream;
    (void)why;
  }
  // The stand-in started a request; the source has not answered yet.
  virtual void streamRequested(Embed& embed, const StreamInfo& stream) {
    (void)embed;
    (void)stream;
  }
  // The source answered; NPP_NewStream is about to be called.
  virtual void streamOpened(Embed& embed, const StreamInfo& stream) {
    (void)embed;
    (void)stream;
  }
  // NPP_Write took taken bytes (> 0) of the stream.
  virtual void bytesTaken(Embed& embed, const StreamInfo& stream, uint32_t taken) {
    (void)embed;
    (void)stream;
    (void)taken;
  }
  // The stream is finished: the module has heard its end (or never heard of it).
  virtual void streamEnded(Embed& embed, const StreamInfo& stream, const StreamEnd& end) {
    (void)embed;
    (void)stream;
    (void)end;
  }
  // The module asked for (part of) the embed to be repainted.
  virtual void repaintRequested(Embed& embed) { (void)embed; }
  // The embed was given a paint: NPP_HandleEvent with WM_PAINT, or WM_PAINT
  // delivered to its child window. Embed::paints() has moved.
  virtual void painted(Embed& embed) { (void)embed; }
  // A call into the module has returned.
  virtual void moduleCalled(Embed& embed, const ModuleCallResult& call) {
    (void)embed;
    (void)call;
  }
};

}  // namespace kwm::browser
