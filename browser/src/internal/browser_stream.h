// One stream from the stand-in to the module: the embed's world stream or a
// URL the module asked for with NPN_GetURLNotify.
//
// States, each advanced by service() on the UI thread:
//   Opening  waiting for the source's Open (or an End: failed before a stream)
//   Open     NPP_NewStream done; chunks go out with NPP_Write as far as
//            NPP_WriteReady allows, the rest waits for a later pump
//   Finished NPP_DestroyStream (and NPP_URLNotify for requested streams) done;
//            the embed drops the stream
// A module's NPN_DestroyStream or the instance's end stops the source at once;
// the stream then ends with that reason on the next service(). Streams are not
// seekable, so NP_SEEK is served as NP_NORMAL; NP_ASFILE and NP_ASFILEONLY get
// NPP_StreamAsFile with the local file (null for others) before the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browser/observer.h"
#include "browser/page.h"
#include "browser/stream_source.h"
#include "platform/npapi.h"

namespace kwm::browser {

class Embed;
class PluginCalls;

class BrowserStream {
 public:
  // refusal: why the stand-in refused the request (its source then only
  // fails); empty for a stream it serves.
  BrowserStream(Embed& embed, int id, std::string url, std::string asked, bool requested, void* notifyData,
                std::shared_ptr<StreamSource> source, std::string refusal);
  ~BrowserStream();
  BrowserStream(const BrowserStream&) = delete;
  BrowserStream& operator=(const BrowserStream&) = delete;

  // One step. True when it made a plug-in call or consumed an event; sets
  // *blocked when the module took nothing because NPP_WriteReady said 0.
  bool service(PluginCalls& calls, bool* blocked);
  // NPN_DestroyStream from the module.
  void cancelByModule(NPReason reason);
  // The instance is going away: end the stream now with NPRES_USER_BREAK.
  void abandon(PluginCalls& calls);

  bool finished() const { return state_ == State::Finished; }
  // The stream's NPStream, once NPP_NewStream has been called.
  bool owns(const NPStream* stream) const { return state_ == State::Open && stream == &np_; }
  int id() const { return id_; }
  // What observers are told of the stream.
  const StreamInfo& info() const { return info_; }

 private:
  enum class State { Opening, Open, Finished };

  bool open(PluginCalls& calls, SourceEvent& event);
  bool writePending(PluginCalls& calls, bool* blocked);
  void end(PluginCalls& calls, NPReason reason);
  void notify(PluginCalls& calls, NPReason reason);
  bool keepBytes() const;
  // The stream is finished: its record goes to the embed.
  void record(NPReason reason);
  // Tells the observers the stream is finished (after record()).
  void ended();

  Embed& embed_;
  int id_;
  std::string url_;
  bool requested_;
  void* notifyData_;
  std::shared_ptr<StreamSource> source_;
  State state_ = State::Opening;
  NPStream np_{};
  std::string mimeType_;
  uint16_t stype_ = NP_NORMAL;
  // Only the bytes not yet taken; released once they are, so that a stream
  // holds no more than its data between pumps.
  std::vector<uint8_t> pending_;
  size_t pendingPos_ = 0;
  int32_t offset_ = 0;
  bool sourceEnded_ = false;
  NPReason reason_ = NPRES_DONE;
  StreamRecord record_;
  StreamInfo info_;
  std::string refusal_;
  bool moduleRefused_ = false;  // NPP_NewStream answered an error
  bool moduleEnded_ = false;    // NPN_DestroyStream, or a negative NPP_Write
  // What observers hear of the end, made from the record as it is kept.
  StreamEnd end_;
};

}  // namespace kwm::browser
