// Where a stream's bytes come from: local files, http(s), or a test's script.
//
// The stand-in polls a source on its UI thread and never blocks on it. A source
// answers, in this order: one Open (MIME type and length known), any number of
// Data chunks, one End with the reason. An End without an Open is a request that
// failed before there was a stream: the module then hears only NPP_URLNotify.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/npapi.h"

namespace kwm::browser {

struct SourceEvent {
  enum class Kind { None, Open, Data, End };
  Kind kind = Kind::None;
  std::string mimeType;          // Open
  uint32_t length = 0;           // Open: the whole length, 0 when unknown
  std::vector<uint8_t> data;     // Data
  NPReason reason = NPRES_DONE;  // End
  // Open: the status of an http(s) answer; 0 for a source that has none.
  int httpStatus = 0;
  // End: what happened, in words, when the transfer did not simply complete
  // ("connection refused", "no data for 30 s", "closed after 100 of 278 bytes").
  std::string why;
};

class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // The next event, or None when nothing is ready yet. UI thread only.
  virtual SourceEvent poll() = 0;
  // Stops the transfer; poll() answers None from then on.
  virtual void cancel() = 0;
  // Called with a function that wakes the UI thread, before the first poll.
  // Sources that produce data on other threads call it whenever they have some.
  virtual void setWake(std::function<void()> wake) { (void)wake; }
  // The file behind the stream, for a module that asks for NP_ASFILE; empty
  // when there is none.
  virtual std::string localPath() const { return {}; }
};

// A source whose answer a test decides: MIME type, length, chunks and the end
// reason, and when each chunk becomes available. Safe to feed from any thread.
class ScriptedSource : public StreamSource {
 public:
  explicit ScriptedSource(std::string mimeType = "application/octet-stream", uint32_t length = 0);

  // A complete answer: data cut into chunks of chunkSize bytes, then the end.
  static std::shared_ptr<ScriptedSource> answer(std::string mimeType, std::string_view data, size_t chunkSize,
                                                NPReason end = NPRES_DONE);
  // A request that fails before any stream opens; why says how.
  static std::shared_ptr<ScriptedSource> failure(NPReason reason = NPRES_NETWORK_ERR, std::string why = {});

  void push(std::string_view chunk);
  // No more chunks; the stream ends with reason (and why, in words) once the
  // pushed ones are delivered.
  void finish(NPReason reason = NPRES_DONE, std::string why = {});

  // True once the stand-in stopped the transfer (the module destroyed the
  // stream, or its instance went away first).
  bool cancelled() const;
  // Chunks not yet taken by the stand-in.
  size_t queuedChunks() const;

  SourceEvent poll() override;
  void cancel() override;
  void setWake(std::function<void()> wake) override;

 private:
  void wake();

  mutable std::mutex mutex_;
  std::string mimeType_;
  uint32_t length_;
  bool failBeforeOpen_ = false;
  bool opened_ = false;
  bool finished_ = false;
  bool endDelivered_ = false;
  bool cancelled_ = false;
  NPReason endReason_ = NPRES_DONE;
  std::string endWhy_;
  std::deque<std::vector<uint8_t>> chunks_;
  std::function<void()> wake_;
};

}  // namespace kwm::browser
